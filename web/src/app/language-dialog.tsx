// The small dialog in which the user picks the interface language.
import { Check, Languages } from 'lucide-react';
import { ModalDialog } from '../kit/modal-dialog';
import { useLanguage, type Locale } from '../i18n/language';

const CHOICES: readonly { code: Locale; name: string; english: string }[] = [
  { code: 'en', name: 'English (US)', english: 'English' },
  { code: 'vi', name: 'Tiếng Việt', english: 'Vietnamese' },
];

export interface LanguageDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

export function LanguageDialog({ isOpen, onClose }: LanguageDialogProps) {
  const { locale, setLocale, t } = useLanguage();
  return (
    <ModalDialog
      isOpen={isOpen}
      onClose={onClose}
      size="sm"
      className="language-dialog"
      title={t('nav.selectLanguage', 'Select Language')}
      icon={<Languages size={20} />}
      actions={
        <button type="button" className="secondary-button" onClick={onClose}>
          {t('common.close', 'Close')}
        </button>
      }
    >
      <ul className="language-options">
        {CHOICES.map((choice) => {
          const current = choice.code === locale;
          return (
            <li key={choice.code}>
              <button
                type="button"
                lang={choice.code}
                className={current ? 'language-option is-active' : 'language-option'}
                aria-current={current ? 'true' : undefined}
                onClick={() => {
                  setLocale(choice.code);
                  onClose();
                }}
              >
                <span className="language-option-text">
                  <span className="language-option-name">{choice.name}</span>
                  <span className="language-option-english">{choice.english}</span>
                </span>
                {current ? <Check aria-hidden="true" size={16} /> : null}
              </button>
            </li>
          );
        })}
      </ul>
    </ModalDialog>
  );
}
