// Toasts in the real program, starting from an empty notification list: a test toast from the
// page is shown, recorded in the account's inbox, and clicking it brings the hidden window back
// with the activation event.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';

export default async function register(suite, context) {
  suite.test(
    'notifications: a toast is shown, listed, counted and activates the window',
    async () => {
      const session = await context.launch(context.app);
      const account = randomUUID();
      const id = randomUUID();
      await session.waitFor('return document.querySelector(".desktop-signin-card") !== null');
      assert.deepEqual(
        await session.invoke('control_set', {
          key: 'account',
          value: { userId: account },
        }),
        {
          ok: null,
        },
      );
      await session.execute(`window.__e2eActivations = [];
      window.__TALVOR__.listen('native-notification-activation', (event) => {
        window.__e2eActivations.push(event);
      });`);

      await context.clearToasts();
      assert.deepEqual(await session.invoke('notify_test', { account, id }), {
        ok: null,
      });
      await context.waitForToasts(1, 'the test toast on screen');

      const listed = await session.invoke('notification_list', { account });
      assert.ok(Array.isArray(listed.ok), JSON.stringify(listed));
      assert.equal(listed.ok.length, 1);
      assert.equal(listed.ok[0].id, id);
      assert.deepEqual(await session.invoke('notification_refresh_badge', { account }), {
        ok: null,
      });

      await session.invoke('plugin:window|close');
      await session.waitFor('return document.visibilityState === "hidden"');
      context.dunstctl('action', '0');
      await session.waitFor('return document.visibilityState === "visible"');
      await session.waitFor('return window.__e2eActivations.length > 0');
    },
  );
}
