// The GTK port on its own (talvor_gtk_port_host answers probe commands in place of the
// framework): window and web view, bridge, policy, keys, toasts, secrets, entries, instance.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

import {
  assertNotInFiles,
  checkForeignRequestsBlocked,
  checkPageUnderPolicy,
  ticksWhileHidden,
} from '../lib/checks.mjs';
import { skip } from '../lib/runner.mjs';

export default function register(suite, context) {
  const test = (name, fn) =>
    suite.test(`port: ${name}`, async () => {
      if (!context.portHost || !existsSync(context.portHost)) skip('no port host in this build');
      const session = await context.launch(context.portHost);
      await fn(session);
    });

  test('the page loads from the embedded table under the policy', async (session) => {
    await checkPageUnderPolicy(session);
    const state = await session.invoke('state');
    assert.deepEqual(state.ok.inner, [1100, 750]);
    assert.equal(state.ok.visible, true);
  });

  test('a foreign fetch and a foreign image are blocked', checkForeignRequestsBlocked);

  test('commands answer JSON or the bare error text, and events reach every listener', async (session) => {
    assert.deepEqual(await session.invoke('echo', { text: 'é😀', n: [1, null] }), {
      ok: { text: 'é😀', n: [1, null] },
    });
    assert.deepEqual(await session.invoke('fail', { code: 'VALIDATION_FAILED' }), {
      error: 'VALIDATION_FAILED',
    });
    assert.deepEqual(await session.invoke('label'), { ok: 'main' });
    const bytes = await session.executeAsync(`const done = arguments[0];
      window.__TALVOR__.invoke('echo', new Uint8Array(3000)).then(done, (e) => done('E' + e));`);
    assert.equal(bytes, 3000);
    const seen = await session.executeAsync(`const done = arguments[0];
      const T = window.__TALVOR__;
      const got = [];
      // Every listener takes an event before the next one is dispatched: once the second listener
      // has an event, the first has had its chance at it.
      let seenB = 0;
      let wake = () => {};
      const secondHas = (n) => new Promise((r) => { wake = () => seenB >= n && r(); wake(); });
      Promise.all([T.listen('ping', (e) => got.push(['a', e.event, e.payload])),
                   T.listen('ping', (e) => { got.push(['b', e.payload]); seenB += 1; wake(); })])
        .then(([stopA]) => T.invoke('emit', { event: 'ping', payload: { n: 1 } })
          .then(() => secondHas(1))
          .then(() => { stopA(); return T.invoke('emit', { event: 'ping', payload: 2 }); }))
        .then(() => secondHas(2))
        .then(() => done(got));`);
    assert.deepEqual(seen, [
      ['a', 'ping', { n: 1 }],
      ['b', { n: 1 }],
      ['b', 2],
    ]);
  });

  test('command bodies arrive whole at any size up to the limit, and a larger one is refused', async (session) => {
    // Sizes on both sides of the port's read rooms (256 KiB first, then 16 MiB); the text
    // repeats with a prime period so that a piece landing at the wrong offset shows.
    const echoed = await session.executeAsync(`const done = arguments[0];
      const block = Array.from({ length: 997 }, (_, i) => String.fromCharCode(97 + ((i * 31) % 26))).join('');
      const text = (n) => block.repeat(Math.ceil(n / 997)).slice(0, n);
      const wrap = 11; // {"data":""}
      (async () => {
        const out = [];
        for (const body of [12, (256 << 10) - 1, 256 << 10, (256 << 10) + 1, (16 << 20) + 1]) {
          const args = { data: text(body - wrap) };
          const back = await window.__TALVOR__.invoke('echo', args);
          out.push(JSON.stringify(back) === JSON.stringify(args));
        }
        const bytes = (n) => window.__TALVOR__.invoke('echo', new Uint8Array(n)).catch((e) => 'E' + e);
        out.push(await bytes(64 << 20), await bytes((64 << 20) + 1));
        return out;
      })().then(done, (e) => done('E' + e));`);
    assert.deepEqual(echoed, [
      true,
      true,
      true,
      true,
      true,
      64 << 20,
      'EThe command body is too large',
    ]);
  });

  test('editing keys reach the focused web view', async (session) => {
    await session.waitFor('return document.hasFocus()');
    const selected = await session.executeAsync(`const done = arguments[0];
      const input = document.createElement('input');
      input.value = 'select me';
      document.body.appendChild(input);
      input.focus();
      input.setSelectionRange(0, 0);
      // The keys are synthesised into the view and reach the page in tasks of their own.
      const selectedAll = (sent) => input.selectionEnd === input.value.length
        ? done([sent, input.selectionStart, input.selectionEnd])
        : requestAnimationFrame(() => selectedAll(sent));
      window.__TALVOR__.invoke('keys', { key: 0x41 }).then(selectedAll);`);
    assert.deepEqual(selected, [4, 0, 9]);
  });

  test('a secret is written, read and deleted through the Secret Service', async (session) => {
    const secret = `s3cret-é😀-${process.pid}`;
    assert.deepEqual(await session.invoke('vault_get', { key: 'e2e' }), { ok: null });
    assert.deepEqual(await session.invoke('vault_set', { key: 'e2e', value: secret }), {
      ok: null,
    });
    assert.deepEqual(await session.invoke('vault_get', { key: 'e2e' }), { ok: secret });
    assertNotInFiles(process.env.HOME, secret.slice(0, 8) + '-é');
    assert.deepEqual(await session.invoke('vault_set', { key: 'e2e', value: null }), { ok: null });
    assert.deepEqual(await session.invoke('vault_get', { key: 'e2e' }), { ok: null });
  });

  test('a toast is shown and its default action comes back with its argument', async (session) => {
    assert.deepEqual(await session.invoke('notification_allowed'), { ok: true });
    await context.clearToasts();
    await session.execute(`window.__e2eToasts = [];
      window.__TALVOR__.listen('toast-activated', (e) => window.__e2eToasts.push(e.payload));`);
    const argument = 'notification:0190a6b2-8f1e-7c3d-9a4b-5c6d7e8f9a0b';
    assert.deepEqual(
      await session.invoke('toast', {
        title: 'Talvor tasks',
        body: '1 task to review.',
        button: 'View tasks',
        argument,
      }),
      { ok: null },
    );
    await context.waitForToasts(1, 'the toast on screen');
    context.dunstctl('action', '0');
    const got = await session.waitFor('return window.__e2eToasts.length && window.__e2eToasts');
    assert.deepEqual(got, [argument]);
  });

  test('withdrawn toasts leave the screen, and the launcher count is accepted', async (session) => {
    await context.clearToasts();
    for (const n of [1, 2]) {
      assert.deepEqual(
        await session.invoke('toast', {
          title: 'Talvor',
          body: `Reminder ${n}`,
          button: '',
          argument: `n:${n}`,
        }),
        { ok: null },
      );
    }
    await context.waitForToasts(2, 'both toasts on screen');
    assert.deepEqual(await session.invoke('withdraw_toasts'), { ok: null });
    await context.waitForToasts(0, 'the withdrawn toasts to leave the screen');
    assert.deepEqual(await session.invoke('withdraw_toasts'), { ok: null });
    assert.deepEqual(await session.invoke('badge', { count: 3 }), { ok: null });
    assert.deepEqual(await session.invoke('badge', { count: null }), { ok: null });
  });

  test('a body with markup characters reaches a server that reads markup escaped', async (session) => {
    await context.clearToasts();
    const body = '<b>2</b> tasks & <img src=x> to review';
    assert.deepEqual(
      await session.invoke('toast', { title: 'Talvor', body, button: '', argument: '' }),
      { ok: null },
    );
    await context.waitForToasts(1, 'the toast on screen');
    // Closed toasts move to the server's history, which keeps each body as it arrived.
    await context.clearToasts();
    const history = JSON.parse(context.dunstctl('history')).data.flat();
    assert.deepEqual(
      history.map((toast) => toast.body.data).filter((text) => text.includes('src=x')),
      ['&lt;b&gt;2&lt;/b&gt; tasks &amp; &lt;img src=x&gt; to review'],
    );
  });

  test('a second start hands over its arguments and exits', async (session) => {
    await session.execute(`window.__e2eStarts = [];
      window.__TALVOR__.listen('second-instance', (e) => window.__e2eStarts.push(e.payload.argv));`);
    const second = await context.runOnce(context.portHost, ['talvor://notifications']);
    assert.equal(second.code, 0, second.output);
    const starts = await session.waitFor('return window.__e2eStarts.length && window.__e2eStarts');
    assert.deepEqual(starts, [[context.portHost, 'talvor://notifications']]);
  });

  test('the autostart entry is written and removed; the scheme handler is registered', async (session) => {
    const entry = path.join(process.env.XDG_CONFIG_HOME, 'autostart', 'com.talvor.desktop.desktop');
    assert.deepEqual(await session.invoke('autostart_enable'), { ok: null });
    assert.match(readFileSync(entry, 'utf8'), /^Exec=\S*talvor_gtk_port_host --autostart$/m);
    assert.deepEqual(await session.invoke('autostart_is_enabled'), { ok: true });
    assert.deepEqual(await session.invoke('autostart_disable'), { ok: null });
    assert.equal(existsSync(entry), false);
    assert.deepEqual(await session.invoke('autostart_is_enabled'), { ok: false });
    const handler = path.join(
      process.env.XDG_DATA_HOME,
      'applications',
      'com.talvor.desktop.desktop',
    );
    assert.match(readFileSync(handler, 'utf8'), /^MimeType=x-scheme-handler\/talvor;$/m);
  });

  test('timers keep running while the window is hidden', async (session) => {
    const [ticks, visibility] = await ticksWhileHidden(session, () => session.invoke('hide'), 12);
    assert.equal(visibility, 'hidden');
    assert.ok(ticks >= 10, `only ${ticks} one-second ticks in 12 s`);
  });

  test('local storage persists across runs', async (session) => {
    await session.execute('localStorage.setItem("e2e-kept", "yes")');
    await session.end();
    const again = await context.launch(context.portHost);
    assert.equal(await again.execute('return localStorage.getItem("e2e-kept")'), 'yes');
  });
}
