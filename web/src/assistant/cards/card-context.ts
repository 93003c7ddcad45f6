// What every assistant card reads: the reply's callbacks for opening, editing, ticking, deleting,
// refreshing and confirming items, with the account's language, formats, clock and groups.
import type { AssistantAction } from '../chat-types';
import type { DisplayFormats, Named, ResultItem, Translate } from './result-items';

export type Loose = Record<string, unknown>;

export interface ActionCardsCallbacks {
  onInspectItem?: (item: ResultItem) => void;
  onEditItem?: (item: ResultItem) => void;
  /** Resolves when the item is deleted; rejects with the failure to show. */
  onDeleteItem?: (item: ResultItem, operationId: string) => Promise<void>;
  onToggleTaskStatus?: (taskId: string, status: string | undefined, revision?: number) => unknown;
  /** `index` is the action's place in the reply's actions. */
  onRefreshResults?: (action: AssistantAction, index: number) => Promise<void> | void;
  /** Resolves once the update is applied; the Confirm button stays disabled until then. */
  onConfirmUpdate?: (action: AssistantAction) => Promise<void> | void;
  onCancelUpdate?: (action: AssistantAction) => void;
}

export interface CardContext extends ActionCardsCallbacks {
  t: Translate;
  locale: string;
  formats: DisplayFormats;
  /** The account's own zone when it is known; reminders otherwise use their own. */
  accountZone: string | null;
  now: number;
  reminderGroups: readonly Named[];
  noteGroups: readonly Named[];
  documentGroups: readonly Named[];
  tags: readonly Named[];
}
