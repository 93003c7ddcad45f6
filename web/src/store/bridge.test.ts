// The bridge client's small pieces: the activation sources, the content API's answers, and the
// rebuilding of a stored assistant session's local actions from their receipts.

import { afterEach, describe, expect, it } from 'vitest';
import { activations } from './activations';
import { notifications } from './bridge';
import { createContentApi } from './content-api';
import { createDesktopFetch } from './desktop-fetch';
import { executeLocalAction } from './local-actions';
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
  it('shows a local action by its receipt, or as not confirmed', async () => {
    const { desktop, uninstall } = setup();
    cleanup = uninstall;
    desktop.controls.set('account', JSON.stringify({ userId: USER, deviceId: DEVICE }));
    const account = { userId: USER, deviceId: DEVICE };
    const done = {
      action: 'add',
      type: 'task',
      operationId: '0195f000-0000-7000-8000-000000000001',
      data: { title: 'Confirmed' },
    };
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
    const desktopFetch = createDesktopFetch({
      token: async () => 't',
      apiRequest: async () => ({
        status: 200,
        body: JSON.stringify(session),
        content_type: 'application/json',
      }),
    });
    const answer = (await (await desktopFetch('/api/ai/sessions/abc')).json()) as {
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
});
