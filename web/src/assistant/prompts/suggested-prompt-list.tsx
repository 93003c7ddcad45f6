// The suggested prompts of a welcome view: the heading with the button that opens the prompts
// dialog, and one button per prompt that sends it. The chat screen and the quick assistant each
// give their own class names and heading level.
import { Settings2 } from 'lucide-react';
import { useLanguage } from '../../i18n/language';

export interface SuggestedPromptListProps {
  prompts: readonly string[];
  heading: 'h3' | 'h4';
  classNames: { header: string; list: string; prompt: string };
  onCustomize(): void;
  onSend(prompt: string): void;
}

export function SuggestedPromptList({
  prompts,
  heading: Heading,
  classNames,
  onCustomize,
  onSend,
}: SuggestedPromptListProps) {
  const { t } = useLanguage();
  const manage = t('ai.managePrompts', 'Customize suggested prompts');
  return (
    <>
      <div className={classNames.header}>
        <Heading>{t('ai.suggestedPrompts', 'Suggested Prompts')}</Heading>
        <button
          type="button"
          className="icon-button"
          title={manage}
          aria-label={manage}
          onClick={onCustomize}
        >
          <Settings2 aria-hidden="true" size={16} />
        </button>
      </div>
      <div className={classNames.list}>
        {prompts.map((prompt, index) => (
          <button
            key={`${index}:${prompt}`}
            type="button"
            className={classNames.prompt}
            onClick={() => onSend(prompt)}
          >
            {prompt}
          </button>
        ))}
      </div>
    </>
  );
}
