// The real program: its page, commands and events, policy, vault, hand-over, autostart,
// closing to the tray, the window's least size and the sizes it comes back at, and its timers
// while hidden.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

import {
  assertNotInFiles,
  checkForeignRequestsBlocked,
  checkPageUnderPolicy,
  ticksWhileHidden,
  waitUntil,
} from '../lib/checks.mjs';
import { clickWhenReady } from '../lib/page.mjs';
import { xdotool } from '../lib/real-input.mjs';
import { skip } from '../lib/runner.mjs';
import {
  findMainWindow,
  hasWindowManagerTools,
  maximizedByWindowManager,
  pressAltF4,
  startWindowManager,
  waitForWindowState,
  windowGeometry,
  windowState,
} from '../lib/window-manager.mjs';

const MINIMISE = `return [...document.querySelectorAll('.desktop-close-notice button')]
  .find((b) => b.textContent === 'Minimise')`;

export default async function register(suite, context) {
  const test = (name, fn) =>
    suite.test(`app: ${name}`, async () => {
      const session = await context.launch(context.app);
      await fn(session);
    });

  test('the page loads from the embedded table under the policy', checkPageUnderPolicy);

  test('a foreign fetch and a foreign image are blocked', checkForeignRequestsBlocked);

  test('a command round trip and an event', async (session) => {
    assert.deepEqual(await session.invoke('plugin:app|version'), { ok: '0.1.128' });
    assert.deepEqual(await session.invoke('no_such_command'), {
      error: 'Command no_such_command not found',
    });
    await session.execute(`window.__e2eCommands = [];
      window.__TALVOR__.listen('desktop-command', (e) => window.__e2eCommands.push(e.payload));`);
    assert.deepEqual(await session.invoke('desktop_run_command', { command: 'notifications' }), {
      ok: null,
    });
    const got = await session.waitFor('return window.__e2eCommands.length && window.__e2eCommands');
    assert.deepEqual(got, ['notifications']);
  });

  test('a secret is written, read and deleted through the Secret Service', async (session) => {
    const secret = `vault-é😀-${process.pid}`;
    assert.deepEqual(await session.invoke('vault_set', { key: 'e2e-key', value: secret }), {
      ok: null,
    });
    assert.deepEqual(await session.invoke('vault_get', { key: 'e2e-key' }), { ok: secret });
    assertNotInFiles(process.env.HOME, secret.slice(0, 8));
    assert.deepEqual(await session.invoke('vault_set', { key: 'e2e-key', value: null }), {
      ok: null,
    });
    assert.deepEqual(await session.invoke('vault_get', { key: 'e2e-key' }), { ok: null });
  });

  test('a second start hands over its arguments and exits', async (session) => {
    await session.execute(`window.__e2eLinks = [];
      window.__TALVOR__.listen('deep-link://new-url', (e) => window.__e2eLinks.push(e.payload));`);
    const second = await context.runOnce(context.app, ['talvor://notifications']);
    assert.equal(second.code, 0, second.output);
    const links = await session.waitFor('return window.__e2eLinks.length && window.__e2eLinks');
    assert.deepEqual(links, [['talvor://notifications']]);
  });

  test('the autostart entry is written and removed', async (session) => {
    // The interface reconciles start at log-in while it starts; let that finish first so it
    // does not race the toggling below.
    await session.waitFor('return document.querySelector(".desktop-signin-card") !== null');
    const entry = path.join(process.env.XDG_CONFIG_HOME, 'autostart', 'com.talvor.desktop.desktop');
    assert.deepEqual(await session.invoke('plugin:autostart|enable'), { ok: null });
    assert.match(readFileSync(entry, 'utf8'), /^Exec=\S*talvor --autostart$/m);
    assert.deepEqual(await session.invoke('plugin:autostart|is_enabled'), { ok: true });
    assert.deepEqual(await session.invoke('plugin:autostart|disable'), { ok: null });
    assert.equal(existsSync(entry), false);
    assert.deepEqual(await session.invoke('plugin:autostart|is_enabled'), { ok: false });
  });

  test('the window hides on close and shows again', async (session) => {
    await session.waitFor('return document.visibilityState === "visible"');
    await session.invoke('plugin:window|close');
    await session.waitFor('return document.visibilityState === "hidden"');
    const second = await context.runOnce(context.app, []);
    assert.equal(second.code, 0, second.output);
    await session.waitFor('return document.visibilityState === "visible"');
  });

  // No tray host when the program starts: the first close explains instead of hiding, and
  // Minimise records that the user has read it.
  suite.test('app: without a tray host the first close explains and minimises', async () => {
    context.trayHost(false);
    try {
      const session = await context.launch(context.app);
      // The interface listens once it has drawn its first screen.
      await session.waitFor('return document.querySelector(".desktop-signin-card") !== null');
      await session.invoke('plugin:window|close');
      await session.waitFor('return document.querySelector("dialog.desktop-close-notice")?.open');
      assert.equal(await session.execute('return document.visibilityState'), 'visible');
      await clickWhenReady(session, MINIMISE, { what: 'Minimise in the explanation' });
      await session.waitFor('return !document.querySelector("dialog.desktop-close-notice").open');
      const record = await waitUntil(
        async () => (await session.invoke('control_get', { key: 'desktop-close-notice-v1' })).ok,
        { what: 'the notice record' },
      );
      assert.deepEqual(record, { seen: true });
    } finally {
      context.trayHost(true);
    }
  });

  // The window manager's close (Alt+F4, its close button) goes through the window's delete
  // event, not through the title bar's command: the window must stay and go where a person finds
  // it again.
  suite.test(
    'app: Alt+F4 hides the window to the tray, or minimises it without a tray host, and it always comes back',
    async () => {
      if (!hasWindowManagerTools()) skip('openbox, xprop or xdotool is missing');
      // A user of its own, who has not read the explanation yet.
      const profile = await context.profile();
      const stopWindowManager = await startWindowManager();
      try {
        const session = await profile.launch();
        // The interface listens once it has drawn its first screen.
        await session.waitFor('return document.querySelector(".desktop-signin-card") !== null');
        const win = await findMainWindow();
        await waitForWindowState(win, 'Normal', 'the window on screen');
        pressAltF4(win);
        await waitForWindowState(win, 'Withdrawn', 'Alt+F4 with a tray host hides the window');

        // The tray icon that could open it goes away: the window comes back, minimised.
        context.trayHost(false);
        await waitForWindowState(win, 'Iconic', 'the tray host gone, the window minimised');
        const second = await profile.runOnce([]);
        assert.equal(second.code, 0, second.output);
        await waitForWindowState(win, 'Normal', 'a second start shows the window');

        // Without a tray host the first close explains; Minimise then puts the window away.
        pressAltF4(win);
        await session.waitFor('return document.querySelector("dialog.desktop-close-notice")?.open');
        assert.equal(windowState(win), 'Normal', 'the window stays up under the explanation');
        await clickWhenReady(session, MINIMISE, { what: 'Minimise in the explanation' });
        await waitForWindowState(win, 'Iconic', 'Minimise in the explanation');
        assert.equal((await profile.runOnce([])).code, 0);
        await waitForWindowState(win, 'Normal', 'a second start shows the window');
        pressAltF4(win);
        await waitForWindowState(win, 'Iconic', 'Alt+F4 without a tray host minimises the window');
        assert.equal(
          await session.execute(
            'return document.querySelector("dialog.desktop-close-notice").open',
          ),
          false,
          'the explanation comes once',
        );
      } finally {
        context.trayHost(true);
        await stopWindowManager();
      }
    },
  );

  // The window as a person sizes it with the window manager: dragged as far as it goes, left at a
  // size of their own and maximised, then Ctrl+Q and a start. The page never gets less than the
  // least size, 860 x 600, and the window comes back as it was left, neither larger nor smaller.
  suite.test(
    'app: the window shrunk as far as it goes keeps an 860 x 600 page, and the smallest, another and a maximised window come back as they were left after Ctrl+Q and a start',
    async () => {
      if (!hasWindowManagerTools()) skip('openbox, xprop or xdotool is missing');
      const profile = await context.profile();
      const stopWindowManager = await startWindowManager();
      let session = null;
      let win = null;
      const pageSize = () => session.execute('return [innerWidth, innerHeight]');
      // What the X window has around the page (GTK's border to resize it by, none when maximised).
      const frameOf = async () => {
        const [width, height] = await pageSize();
        const { WIDTH, HEIGHT } = windowGeometry(win);
        return { page: [width, height], frame: [WIDTH - width, HEIGHT - height] };
      };
      // The page's size once it has followed the X window (which keeps `frame` around it).
      const settledPageSize = (frame) =>
        waitUntil(
          async () => {
            const now = await frameOf();
            return now.frame[0] === frame[0] && now.frame[1] === frame[1] && now.page;
          },
          { what: 'the page to fill the window' },
        );
      const start = async () => {
        session = await profile.launch();
        await session.waitFor('return document.querySelector(".desktop-signin-card") !== null');
        win = await findMainWindow();
        await waitForWindowState(win, 'Normal', 'the window on screen');
      };
      const quitAndStart = async () => {
        xdotool('windowactivate', '--sync', win);
        await session.waitFor('return document.hasFocus()');
        xdotool('key', 'ctrl+q');
        await context.waitForInstanceGone();
        await session.end();
        await start();
      };
      try {
        await start();
        // The first window's page is the default size: what lies around it is GTK's own.
        await session.waitFor('return innerWidth === 1100 && innerHeight === 750');
        const { frame } = await frameOf();
        // As the window manager resizes the window: its X size, held at its least by the manager.
        const resize = async (width, height) => {
          const before = windowGeometry(win);
          xdotool('windowsize', win, width, height);
          await waitUntil(
            () => {
              const now = windowGeometry(win);
              return now.WIDTH !== before.WIDTH || now.HEIGHT !== before.HEIGHT;
            },
            { what: `the window resized towards ${width} x ${height}` },
          );
          return settledPageSize(frame);
        };

        const smallest = await resize(200, 200);
        assert.deepEqual(smallest, [860, 600], 'the page of the smallest window');
        await quitAndStart();
        assert.deepEqual(await settledPageSize(frame), smallest, 'the smallest window restarted');

        const own = await resize(1234 + frame[0], 777 + frame[1]);
        assert.deepEqual(own, [1234, 777]);
        await quitAndStart();
        assert.deepEqual(await settledPageSize(frame), own, 'a window of 1234 x 777 restarted');

        await session.invoke('plugin:window|toggle_maximize');
        await waitUntil(() => maximizedByWindowManager(win), { what: 'the window maximised' });
        await session.waitFor('return innerWidth > arguments[0]', { args: [own[0]] });
        const maximised = await frameOf();
        await quitAndStart();
        await waitUntil(() => maximizedByWindowManager(win), {
          what: 'the window back maximised',
        });
        assert.deepEqual(
          await settledPageSize(maximised.frame),
          maximised.page,
          'the maximised window restarted',
        );
        await session.invoke('plugin:window|toggle_maximize');
        await waitUntil(() => !maximizedByWindowManager(win), { what: 'the window restored' });
        assert.deepEqual(await settledPageSize(frame), own, 'the size under the maximised window');
      } finally {
        await stopWindowManager();
      }
    },
  );

  test('the interface keeps ticking while hidden in the tray', async (session) => {
    const hide = () => session.invoke('plugin:window|close');
    const [ticks, visibility] = await ticksWhileHidden(session, hide, 12);
    assert.equal(visibility, 'hidden');
    assert.ok(ticks >= 10, `only ${ticks} one-second ticks in 12 s`);
  });
}
