// The note shown when a conversation cannot take more messages, with the way to carry on.
import { ArrowRight } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import type { ContinuationOffer } from '../chat-types';
import './conversation-list.css';

export interface ContinuationNoticeProps {
  offer: ContinuationOffer;
  disabled?: boolean;
  onContinue(): void;
}

export function ContinuationNotice({
  offer,
  disabled = false,
  onContinue,
}: ContinuationNoticeProps) {
  const { t } = useLanguage();
  return (
    <div className="continuation-notice" role="status">
      <p className="continuation-notice-text">
        {t(
          'chat.continueNotice',
          'This conversation has reached its limit or is no longer available. Continue with your message in a new conversation.',
        )}
      </p>
      <blockquote className="continuation-notice-held">{offer.text}</blockquote>
      <button
        type="button"
        className="continuation-notice-button"
        disabled={disabled}
        onClick={onContinue}
      >
        {t('chat.continueNew', 'Continue in new conversation')}
        <ArrowRight aria-hidden="true" size={14} />
      </button>
    </div>
  );
}
