// The result cards of a reply, in the account's zone and formats, remembering the card last
// clicked so that the focus can go back to it.
import { ActionCards } from '../cards/action-cards';
import type { AssistantAction } from '../chat-types';
import type { MessageViewProps } from './message-view-types';
import type { CardCallbacks } from './use-card-callbacks';
import './message-view.css';

interface MessageCardsProps {
  actions: AssistantAction[];
  view: MessageViewProps;
  callbacks: CardCallbacks;
  lastCardRef: { current: HTMLElement | null };
}

export function MessageCards({ actions, view, callbacks, lastCardRef }: MessageCardsProps) {
  const workspace = view.workspace ?? null;
  return (
    <div
      className="message-view-cards"
      onClickCapture={(event) => {
        const card = (event.target as HTMLElement).closest<HTMLElement>(
          '.result-row, .result-card, .results-panel',
        );
        if (card) lastCardRef.current = card;
      }}
    >
      <ActionCards
        actions={actions}
        userTimezone={view.timezone ?? workspace?.timezone ?? null}
        userDateFormat={view.dateFormat ?? workspace?.preferences?.dateFormat}
        userTimeFormat={view.timeFormat ?? workspace?.preferences?.timeFormat}
        reminderGroups={workspace?.reminderGroups}
        noteGroups={workspace?.noteGroups}
        documentGroups={workspace?.documentGroups}
        tags={workspace?.tags}
        onInspectItem={callbacks.inspect}
        onEditItem={view.onOpenItem ? callbacks.edit : undefined}
        onDeleteItem={callbacks.remove}
        onToggleTaskStatus={view.onToggleTaskStatus}
        onRefreshResults={callbacks.refresh}
        onConfirmUpdate={callbacks.confirmUpdate}
        onCancelUpdate={callbacks.cancelUpdate}
      />
    </div>
  );
}
