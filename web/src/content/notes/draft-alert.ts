// The alert of a recovery draft that could not be kept: a full disk is named as such, since the
// user can free space, while the general text covers a conflict with another editor and the rest.
import { errorCode } from '../../store';
import type { DraftStatus } from './use-note-draft';

export const DRAFT_ALERT =
  'Draft could not be saved or changed in another editor. Keep this window open and copy your text before closing.';
export const DRAFT_DISK_FULL_ALERT =
  "Draft could not be saved: this computer's disk may be full. Keep this window open and copy your text before closing, then free some space.";

/** The alert text for the draft's state, or null when there is nothing to report. */
export function draftAlertText(status: DraftStatus, failure: unknown): string | null {
  if (status === 'conflict') return DRAFT_ALERT;
  if (status !== 'error') return null;
  return errorCode(failure) === 'STORAGE_UNAVAILABLE' ? DRAFT_DISK_FULL_ALERT : DRAFT_ALERT;
}
