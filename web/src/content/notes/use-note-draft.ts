// The recovery draft of one note or document editor: its form values, kept on this PC by the
// editors' shared draft hook.
import {
  useRecoveryDraft,
  type RecoveryDraft,
  type RecoveryDraftOptions,
  type StoredDraft,
} from '../drafts/use-recovery-draft';

export { DRAFT_SAVE_DELAY_MS, isStaleDraft, type DraftStatus } from '../drafts/use-recovery-draft';

export interface NoteFormValues {
  title: string;
  content: string;
  groupId: string | null;
  tagIds: string[];
  starred: boolean;
}

/** What a draft keeps: the form's values, whether the text was being typed as Markdown, and
 * where the caret was (an offset in the Markdown source, or a position in the visual editor). */
export interface NoteDraftValue extends NoteFormValues {
  source?: boolean;
  caret?: number;
}

export type DraftRecord = StoredDraft<NoteDraftValue>;

export type NoteDraft = RecoveryDraft<NoteDraftValue>;

export function useNoteDraft(
  key: string,
  baseRevision: number | null,
  values: NoteDraftValue,
  dirty: boolean,
  options?: RecoveryDraftOptions<NoteDraftValue>,
): NoteDraft {
  return useRecoveryDraft(key, baseRevision, values, dirty, options);
}
