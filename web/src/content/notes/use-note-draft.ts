// The recovery draft of one note or document editor: its form values, kept on this PC by the
// editors' shared draft hook.
import {
  useRecoveryDraft,
  type RecoveryDraft,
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

/** What a draft keeps: the form's values, and whether the text was being typed as Markdown. */
export interface NoteDraftValue extends NoteFormValues {
  source?: boolean;
}

export type DraftRecord = StoredDraft<NoteDraftValue>;

export type NoteDraft = RecoveryDraft<NoteDraftValue>;

export function useNoteDraft(
  key: string,
  baseRevision: number | null,
  values: NoteDraftValue,
  dirty: boolean,
): NoteDraft {
  return useRecoveryDraft(key, baseRevision, values, dirty);
}
