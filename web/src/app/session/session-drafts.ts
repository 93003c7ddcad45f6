// The open account's draft port: the draft commands with the account added, and the list of the
// drafts that hold unsaved text, which a page loaded again names after checking each on disk.
import { forgetUnsavedDraft, noteUnsavedDraft, unsavedDraftKeys } from '../../store';
import type { SessionDrafts } from '../../store/workspace-contract';

type DraftCommand = (args: Record<string, unknown>) => Promise<unknown>;

export function sessionDrafts(
  get: DraftCommand,
  change: DraftCommand,
  account: string,
  now: () => string,
): SessionDrafts {
  return {
    load: async (key) => {
      const found = await get({ key });
      if (found !== null && found !== undefined) noteUnsavedDraft(account, key);
      return found;
    },
    // Listed before it is written: a page that ends between the two still looks for it.
    save: (key, value, baseRevision, expected) => {
      noteUnsavedDraft(account, key);
      return change({ key, value, baseRevision, expected, updatedAt: now() });
    },
    remove: async (key, expected) => {
      const answer = await change({
        key,
        expected,
        value: null,
        baseRevision: null,
        updatedAt: now(),
      });
      forgetUnsavedDraft(account, key);
      return answer;
    },
    unsavedKeys: async () => {
      const keys = unsavedDraftKeys(account);
      const found = await Promise.all(
        keys.map((key) =>
          get({ key }).then(
            (record) => record !== null && record !== undefined,
            () => null,
          ),
        ),
      );
      // Only what is on disk now is named; a draft found gone leaves the list.
      found.forEach((live, index) => {
        if (live === false) forgetUnsavedDraft(account, keys[index]);
      });
      return keys.filter((_key, index) => found[index] === true);
    },
  };
}
