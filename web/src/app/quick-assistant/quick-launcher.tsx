// The button that opens the quick assistant. It is part of the shell from the start; the panel
// behind it loads on the first opening.
import { Bot } from 'lucide-react';
import type { Ref } from 'react';
import { useLanguage } from '../../i18n/language';
import './quick-launcher.css';

export function QuickLauncher({ onOpen, ref }: { onOpen(): void; ref?: Ref<HTMLButtonElement> }) {
  const { t } = useLanguage();
  const label = t('ai.openAssistant', 'Open Talvor Assistant');
  return (
    <button
      ref={ref}
      type="button"
      className="quick-assistant-launcher"
      data-tour="assistant"
      aria-label={label}
      title={label}
      onClick={onOpen}
    >
      <Bot aria-hidden="true" size={22} />
    </button>
  );
}
