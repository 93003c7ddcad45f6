// The reply's buttons, which wait while the conversation is busy.
import type { ReplyButton } from '../chat-types';
import './message-view.css';

export function ReplyButtons({
  buttons,
  loading,
  onPress,
}: {
  buttons: readonly ReplyButton[];
  loading: boolean;
  onPress: (button: ReplyButton) => void;
}) {
  return (
    <div className="message-view-buttons">
      {buttons.map((button, position) => (
        <button
          key={`${position}-${button.label ?? ''}`}
          type="button"
          className="message-view-button"
          disabled={loading}
          onClick={() => onPress(button)}
        >
          {button.label ?? button.text ?? ''}
        </button>
      ))}
    </div>
  );
}
