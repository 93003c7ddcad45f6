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

export type DraftRecord = StoredDraft<NoteFormValues>;

export type NoteDraft = RecoveryDraft<NoteFormValues>;

export function useNoteDraft(
  key: string,
  baseRevision: number | null,
  values: NoteFormValues,
  dirty: boolean,
): NoteDraft {
  return useRecoveryDraft(key, baseRevision, values, dirty);
}
