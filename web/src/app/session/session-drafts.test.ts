// @vitest-environment happy-dom
// The account's draft port keeps, in the window's session storage, which drafts hold unsaved
// text: listed before a draft is written or when one is found, dropped once removed, checked on
// disk before it is named, and forgotten with the account's other records at sign-out.
import { afterEach, describe, expect, it } from 'vitest';
import { forgetAccountDrafts, unsavedDraftKeys } from '../../store/unsaved-drafts';
import { draftStore } from '../../testing/draft-store';
import { sessionDrafts } from './session-drafts';

const ANN = 'ann';
const BOB = 'bob';

afterEach(() => sessionStorage.clear());

function port(account: string, store = draftStore()) {
  const written: string[][] = [];
  const drafts = sessionDrafts(
    async ({ key }) => store.drafts.load(String(key)),
    async ({ key, value, baseRevision, expected }) => {
      // What the list held when the draft command reached the desktop.
      written.push(unsavedDraftKeys(account));
      return value === null
        ? store.drafts.remove(String(key), expected)
        : store.drafts.save(String(key), value, baseRevision, expected);
    },
    account,
    () => '2026-03-01T00:00:00.000Z',
  );
  return { drafts, store, written };
}

const VALUE = { content: 'x', title: '', starred: false, tagIds: [] };

describe('the drafts with unsaved text', () => {
  it('lists a draft before it is written, drops it once removed, and keeps accounts apart', async () => {
    const ann = port(ANN);
    const saved = await ann.drafts.save('new', VALUE, null, 0);
    expect(ann.written).toEqual([['new']]);
    await ann.drafts.save('task-new', VALUE, null, 0);
    const bob = port(BOB, ann.store);
    await bob.drafts.save('chat-composer', VALUE, null, 0);
    expect(unsavedDraftKeys(ANN)).toEqual(['new', 'task-new']);
    expect(unsavedDraftKeys(BOB)).toEqual(['chat-composer']);

    await ann.drafts.remove('new', (saved as { revision: number }).revision);
    expect(unsavedDraftKeys(ANN)).toEqual(['task-new']);
    forgetAccountDrafts(ANN);
    expect(unsavedDraftKeys(ANN)).toEqual([]);
    expect(unsavedDraftKeys(BOB)).toEqual(['chat-composer']);
  });

  it('names only drafts still on disk, lists one found on opening, and survives a bad record', async () => {
    const store = draftStore({ 'reminder-new': { value: VALUE } });
    const ann = port(ANN, store);
    await ann.drafts.save('new', VALUE, null, 0);
    await ann.drafts.save('task-new', VALUE, null, 0);
    store.records.delete('task-new');
    await ann.drafts.load('reminder-new');
    await ann.drafts.load('document-new');
    expect(await ann.drafts.unsavedKeys?.()).toEqual(['new', 'reminder-new']);
    expect(unsavedDraftKeys(ANN)).toEqual(['new', 'reminder-new']);

    sessionStorage.setItem('talvor-unsaved-drafts-v1', '{"ann": "new"');
    expect(unsavedDraftKeys(ANN)).toEqual([]);
    await ann.drafts.save('new', VALUE, null, 1);
    expect(unsavedDraftKeys(ANN)).toEqual(['new']);
  });
});
