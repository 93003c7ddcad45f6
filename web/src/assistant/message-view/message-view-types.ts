// What the message view is given: the message, the conversation it changes, the workspace and
// the hosts' callbacks, and what a reply form slot gets.
import type { Dispatch, ReactNode, SetStateAction } from 'react';
import type { DateFormat, TimeFormat } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { ResultItem } from '../cards/result-items';
import type { AssistantAction, AssistantForm, ChatMessage } from '../chat-types';

/** What a reply form slot gets: the form, and how to finish it. */
export interface ReplyFormSlot {
  message: ChatMessage;
  form: AssistantForm;
  /** Raised each time a button opens a form again. */
  reopen: number;
  collapseEditors: boolean;
  collapseVersion: number;
  /** Cancelling shows the next pending form. */
  onCancel: () => void;
  /** A saved form: refreshes the finds of that type, moves on and appends the result. */
  onResult: (result: AssistantAction) => Promise<void>;
}

export interface MessageViewProps {
  message: ChatMessage;
  setMessages: Dispatch<SetStateAction<ChatMessage[]>>;
  workspace?: ReadyWorkspace | null;
  controller?: WorkspaceController | null;
  /** The `Authorization` value for the account, or null. */
  getAuthBearer?: () => string | null | Promise<string | null>;
  onSend?: (text: string, ruleId?: string) => void;
  onNavigate?: (address: string) => void;
  /** Items that are not opened in place (lists, or when nothing opens them in place). */
  onInspectItem?: (item: ResultItem) => void;
  onToggleTaskStatus?: (taskId: string, status: string | undefined, revision?: number) => unknown;
  timezone?: string | null;
  dateFormat?: DateFormat;
  timeFormat?: TimeFormat;
  /** The conversation is busy: reply buttons and Retry wait. */
  loading?: boolean;
  collapseEditors?: boolean;
  collapseVersion?: number;
  /**
   * Opens a found item in place (reader for "view", editor for "edit"). Returns false when it
   * could not; a "view" then falls back to `onInspectItem`. Without it nothing opens in place
   * and the cards offer no edit button.
   */
  onOpenItem?: (message: ChatMessage, item: ResultItem, mode: 'view' | 'edit') => boolean;
  /** Draws a reply form that is not a search running by itself; without it none is drawn. */
  renderReplyForm?: (slot: ReplyFormSlot) => ReactNode;
  /** Drawn after the cards: the items opened in place. */
  children?: ReactNode;
  /** Each new serial runs the message's finds (of `type`) again, e.g. after an inline save. */
  refreshRequest?: { type?: string; serial: number } | null;
  /** Filled with the card the user last clicked, so that the focus can go back to it. */
  lastCardRef?: { current: HTMLElement | null };
}
