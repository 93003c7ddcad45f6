// The bridge client's small pieces: the activation sources, the content API's answers, and the
// rebuilding of a stored assistant session's local actions from their receipts.

import { afterEach, describe, expect, it } from 'vitest';
import { activations } from './activations';
import { notifications } from './bridge';
import { createContentApi } from './content-api';
import { createDesktopFetch } from './desktop-fetch';
import { desktopDocumentPort } from './account-document';
import { actionLedgerKey } from './action-ledger';
import { executeLocalAction } from './local-actions';
import { LocalRepository } from './repository';
import { DEVICE, USER, outcome, setup } from './test-support';

let cleanup: () => void = () => undefined;
afterEach(() => cleanup());

describe('activations', () => {
  it('hands on start addresses, toast activations, callbacks and deep links', async () => {
    const { desktop, uninstall } = setup();
    cleanup = uninstall;
    const pending = [['notification:0190a000-0000-7000-8000-000000000001'], ['notifications']];
    desktop.handlers.set('plugin:deep-link|get_current', () => ['talvor://auth/callback?x=1']);
    desktop.handlers.set('notification_take_activation', () => pending.shift() ?? []);
    expect(await activations.current()).toEqual([
      'talvor://auth/callback?x=1',
      'talvor://notifications/0190a000-0000-7000-8000-000000000001',
    ]);
    const received: string[][] = [];
    const stop = await activations.listen((addresses) => received.push(addresses));
    desktop.emit('desktop-auth-callback', 'talvor://auth/callback?code=a&state=b');
    desktop.emit('native-notification-activation', null);
    desktop.emit('deep-link://new-url', ['talvor://x', 'talvor://y']);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(received).toEqual([
      ['talvor://auth/callback?code=a&state=b'],
      ['talvor://x', 'talvor://y'],
      ['talvor://notifications'],
    ]);
    stop();
    expect(desktop.listenerCount('desktop-auth-callback')).toBe(0);
  });

  it('stops the listeners already set up when one fails', async () => {
    const { desktop, uninstall } = setup();
    cleanup = uninstall;
    const original = desktop.listen.bind(desktop);
    desktop.listen = async (event, handler) => {
      if (event === 'deep-link://new-url') throw 'EVENT_UNAVAILABLE';
      return original(event, handler);
    };
    expect(await outcome(activations.listen(() => undefined))).toBe('EVENT_UNAVAILABLE');
    expect(desktop.listenerCount('desktop-auth-callback')).toBe(0);
    expect(desktop.listenerCount('native-notification-activation')).toBe(0);
  });

  it('refuses a notification request that the desktop blocks', async () => {
    const { desktop, uninstall } = setup();
    cleanup = uninstall;
    desktop.handlers.set('notification_allowed', () => false);
    expect(await outcome(notifications.request())).toBe(
      'Linux blocks notifications for Talvor. Enable them in Linux notification settings, then retry.',
    );
  });
});

describe('content API', () => {
  it('answers JSON calls, passes the service code on, and reads bytes', async () => {
    const paths: string[] = [];
    const api = createContentApi(async (path) => {
      paths.push(path);
      if (path.startsWith('/api/note-images?')) return Response.json({ id: 'a' });
      if (path === '/api/note-images') return Response.json({ code: 'QUOTA' }, { status: 413 });
      if (path.includes('info=1')) return new Response('oops', { status: 500 });
      return new Response('bytes', { status: path.includes('missing') ? 404 : 200 });
    });
    const file = new File(['x'], 'a b.png');
    expect(await api.images.upload(file)).toEqual({ id: 'a' });
    expect(await outcome(api.images.usage())).toBe('QUOTA');
    expect(await outcome(api.documents.info('d/1'))).toBe('CONTENT_UNAVAILABLE');
    expect(new TextDecoder().decode(await api.images.read('i1'))).toBe('bytes');
    expect(await outcome(api.documents.read('missing'))).toBe('DOCUMENT_FILE_UNAVAILABLE');
    expect(paths).toContain('/api/note-images?filename=a%20b.png');
    expect(paths).toContain('/api/document-files/d%2F1?info=1');
  });
});

describe('stored assistant sessions', () => {
  const account = { userId: USER, deviceId: DEVICE };
  /** A desktop signed in to the account. */
  const signedIn = () => {
    const { desktop, uninstall } = setup();
    cleanup = uninstall;
    desktop.controls.set('account', JSON.stringify(account));
    return desktop;
  };
  /** An add of a task, under the operation id ending in `serial`. */
  const addTask = (serial: string, title: string) => ({
    action: 'add',
    type: 'task',
    operationId: `0195f000-0000-7000-8000-0000000000${serial}`,
    data: { title },
  });
  /** The bridge's fetch, the service answering with the stored session `session`. */
  const sessionFetch = (session: unknown) =>
    createDesktopFetch({
      token: async () => 't',
      apiRequest: async () => ({
        status: 200,
        body: JSON.stringify(session),
        content_type: 'application/json',
      }),
    });
  /** The actions a stored session of one message holding `actions` shows. */
  const shown = async (actions: object[]) => {
    const session = {
      messages: [{ data: { actions: actions.map((a) => ({ ...a, execution: 'local' })) } }],
    };
    const answer = (await (await sessionFetch(session)('/api/ai/sessions/abc')).json()) as {
      messages: { actions: Record<string, unknown>[] }[];
    };
    return answer.messages[0].actions;
  };

  it('shows a local action by its receipt, or as not confirmed', async () => {
    signedIn();
    const done = addTask('01', 'Confirmed');
    const result = await executeLocalAction(account, done);
    const lost = { ...done, operationId: '0195f000-0000-7000-8000-000000000002' };
    const session = {
      messages: [
        {
          data: {
            actions: [
              { ...done, execution: 'local', success: true },
              { ...lost, execution: 'local' },
              { action: 'find', type: 'list' },
            ],
          },
        },
      ],
    };
    const answer = (await (await sessionFetch(session)('/api/ai/sessions/abc')).json()) as {
      messages: { actions: unknown[]; data: { actions: unknown[] } }[];
    };
    const [message] = answer.messages;
    expect(message.actions).toEqual(message.data.actions);
    expect(message.actions[0]).toEqual(result);
    expect(message.actions[1]).toEqual({
      ...lost,
      success: false,
      saved: false,
      error: 'LOCAL_ACTION_NOT_CONFIRMED',
    });
    expect(message.actions[2]).toEqual({ action: 'find', type: 'list' });
  });

  it('shows an action carried out before a sign-out as done after signing in again', async () => {
    const desktop = signedIn();
    const added = addTask('11', 'Call the plumber');
    const task = (await executeLocalAction(account, added)).data as Record<string, unknown>;
    const renamed = {
      action: 'update',
      type: 'task',
      id: task.id,
      revision: 0,
      operationId: '0195f000-0000-7000-8000-000000000012',
      data: { title: 'Call the plumber today' },
    };
    await executeLocalAction(account, renamed);
    const never = { ...added, operationId: '0195f000-0000-7000-8000-000000000013' };

    // Signing out erases the document and its receipts; the record left behind names no content.
    await new LocalRepository(desktopDocumentPort(USER), USER, DEVICE).erase();
    expect(desktop.stored(USER)).toBeNull();
    const kept = desktop.controls.get(actionLedgerKey(USER))!;
    expect(kept).not.toMatch(/plumber/);

    // Signed in again, before the task has come back from the service: each shows as the
    // assistant described it, and only the action never carried out is unconfirmed.
    const early = await shown([added, renamed, never]);
    expect(early[0]).toMatchObject({ success: true, saved: true, id: task.id, data: added.data });
    expect(early[1]).toMatchObject({ success: true, saved: true, id: task.id, data: renamed.data });
    expect(early[2]).toMatchObject({ success: false, error: 'LOCAL_ACTION_NOT_CONFIRMED' });

    // Once synced back, both show the task as it is now.
    const synced = { ...task, title: 'Call the plumber today', revision: 2 };
    await new LocalRepository(desktopDocumentPort(USER), USER, DEVICE).applyPull({
      events: [{ sequence: '1', snapshots: [{ kind: 'task', entity: synced }] }],
      nextCursor: '1',
      watermark: '1',
      hasMore: false,
    });
    const [add, update] = await shown([added, renamed, never]);
    expect(add).toMatchObject({ success: true, saved: true, data: synced });
    expect(update).toMatchObject({ success: true, saved: true, data: synced });

    // Sent again, the add is answered as done and changes nothing; another change under its
    // operation id is refused.
    expect(await executeLocalAction(account, added)).toMatchObject({ saved: true, data: synced });
    expect(desktop.stored<{ queue: unknown[] }>(USER)!.queue).toEqual([]);
    expect(
      await outcome(
        executeLocalAction(account, { ...added, action: 'update', id: task.id, revision: 2 }),
      ),
    ).toBe('IDEMPOTENCY_KEY_REUSED');
  });

  it('refuses another action under a kept operation id as the receipt in the document does', async () => {
    const desktop = signedIn();
    const added = addTask('21', 'Water the plants');
    const other = { ...added, data: { title: 'Feed the cat' } };
    const task = (await executeLocalAction(account, added)).data as Record<string, unknown>;
    // Another payload under the id is refused; the same one answers its result again.
    const answers = async () => [
      await outcome(executeLocalAction(account, other)),
      (await shown([other]))[0].error,
      (await executeLocalAction(account, added)).id,
      (await shown([added]))[0].saved,
    ];

    const withReceipt = await answers();
    expect(withReceipt).toEqual([
      'IDEMPOTENCY_KEY_REUSED',
      'LOCAL_ACTION_NOT_CONFIRMED',
      task.id,
      true,
    ]);
    await new LocalRepository(desktopDocumentPort(USER), USER, DEVICE).erase();
    expect(await answers()).toEqual(withReceipt);
    expect(desktop.stored(USER)).toBeNull();
    expect(desktop.controls.get(actionLedgerKey(USER))).not.toMatch(/plants|cat/);

    // An entry kept before digests were kept knows only the kind of action and its item: it
    // answers that kind of action on that item, and refuses one aimed at another item.
    const { digest, ...older } = JSON.parse(desktop.controls.get(actionLedgerKey(USER))!)[
      added.operationId
    ];
    expect(digest).toMatch(/^[0-9a-f]{64}$/);
    desktop.controls.set(
      actionLedgerKey(USER),
      JSON.stringify({
        [added.operationId]: older,
        ['0195f000-0000-7000-8000-000000000022']: { ...older, action: 'update' },
      }),
    );
    expect(await executeLocalAction(account, other)).toMatchObject({ saved: true, id: task.id });
    const update = {
      action: 'update',
      type: 'task',
      revision: 0,
      operationId: '0195f000-0000-7000-8000-000000000022',
      data: { title: 'Water the plants twice' },
    };
    expect(await executeLocalAction(account, { ...update, id: task.id })).toMatchObject({
      saved: true,
    });
    expect(
      await outcome(
        executeLocalAction(account, { ...update, id: '0195f000-0000-7000-8000-0000000000ff' }),
      ),
    ).toBe('IDEMPOTENCY_KEY_REUSED');
  });
});
