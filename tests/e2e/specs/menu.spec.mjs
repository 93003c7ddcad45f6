// The real program's menus and vault as the desktop sees them: copy and paste through
// desktop_run_command inside a text field, the title-bar menus from the real keyboard and mouse,
// and a vault secret read back with secret-tool.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

import { skip } from '../lib/runner.mjs';

const KEY = { Alt: '\uE00A', Escape: '\uE00C', F10: '\uE03A' };

function keys(...strokes) {
  const actions = [];
  for (const stroke of strokes) {
    const parts = Array.isArray(stroke) ? stroke : [stroke];
    for (const key of parts) actions.push({ type: 'keyDown', value: key });
    for (const key of [...parts].reverse()) actions.push({ type: 'keyUp', value: key });
  }
  return [{ type: 'key', id: 'keyboard', actions }];
}

// The background an item or button is drawn with, and that of a sibling nobody points at.
const highlight = `const [element, other] = arguments;
  const paint = (node) => getComputedStyle(node).backgroundColor;
  return { element: paint(element), other: paint(other) };`;

function secretTool(...args) {
  const result = spawnSync('secret-tool', args, { encoding: 'utf8', timeout: 10000 });
  if (result.error) skip(`secret-tool is not available (${result.error.code})`);
  return result;
}

export default async function register(suite, context) {
  const probe = await context.staysRunning(context.app);
  const test = (name, fn) =>
    suite.test(`menu: ${name}`, async () => {
      if (!probe.running)
        skip(`talvor ended by itself (${probe.output.split('\n')[0] || 'no output'})`);
      const session = await context.launch(context.app);
      await fn(session);
    });

  test('copy then paste moves a selection within a text field', async (session) => {
    await session.waitFor('return document.hasFocus()');
    await session.execute(`const input = document.createElement('input');
      input.id = 'e2e-menu-field';
      input.value = 'alpha beta ';
      document.body.appendChild(input);
      input.focus();
      input.setSelectionRange(0, 5);`);
    assert.deepEqual(await session.invoke('desktop_run_command', { command: 'copy' }), {
      ok: null,
    });
    await session.execute(`const input = document.getElementById('e2e-menu-field');
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);`);
    assert.deepEqual(await session.invoke('desktop_run_command', { command: 'paste' }), {
      ok: null,
    });
    const value =
      await session.waitFor(`const value = document.getElementById('e2e-menu-field').value;
      return value !== 'alpha beta ' && value;`);
    assert.equal(value, 'alpha beta alpha');
  });

  test('Alt with a letter opens a menu on its first item, drawn highlighted; F10 shows the File button', async (session) => {
    await session.waitFor(
      'return document.hasFocus() && !!document.getElementById("desktop-menu-help")',
    );
    // Away from the bar, so no item is highlighted by the pointer.
    await session.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', x: 600, y: 500, origin: 'viewport' }],
      },
    ]);
    await session.performActions(keys([KEY.Alt, 'h']));
    await session.releaseActions();
    const active = await session.waitFor(`const active = document.activeElement;
      return active?.classList.contains('desktop-menu-item') && active.textContent;`);
    assert.match(active, /^Keyboard shortcuts/);
    const items = await session.execute(`const active = document.activeElement;
      const other = [...document.querySelectorAll('.desktop-menu-item:enabled')]
        .find((item) => item !== active);
      return (function () { ${highlight} })(active, other);`);
    assert.notEqual(items.element, items.other, 'the focused item is drawn highlighted');

    await session.performActions(keys(KEY.Escape));
    await session.waitFor(`return !document.querySelector('.desktop-menu-popup') &&
      document.activeElement?.id === 'desktop-menu-help'`);
    await session.execute('document.activeElement.blur()');
    await session.performActions(keys(KEY.F10));
    await session.waitFor(`return document.activeElement?.id === 'desktop-menu-file'`);
    const buttons = await session.execute(
      `return (function () { ${highlight} })(document.getElementById('desktop-menu-file'),
        document.getElementById('desktop-menu-edit'));`,
    );
    assert.notEqual(buttons.element, buttons.other, 'the focused File button is drawn highlighted');
  });

  test('a menu opened with the mouse closes on Escape and the next click reaches the page', async (session) => {
    await session.waitFor(
      'return document.hasFocus() && !!document.getElementById("desktop-menu-file")',
    );
    // A control of the page right under where the File menu opens.
    await session.execute(`const target = document.createElement('button');
      target.id = 'e2e-under-menu';
      target.textContent = 'Under the menu';
      target.style.cssText = 'position:fixed;left:20px;top:70px;width:260px;height:120px;z-index:5';
      target.addEventListener('click', () => { target.dataset.clicks = String(Number(target.dataset.clicks ?? 0) + 1); });
      const field = document.createElement('input');
      field.id = 'e2e-menu-focus';
      field.style.cssText = 'position:fixed;left:20px;top:300px';
      document.body.append(target, field);
      field.focus();`);
    await session.click('#desktop-menu-file');
    await session.waitFor(`const popup = document.querySelector('.desktop-menu-popup');
      return popup && popup.getBoundingClientRect().height > 0`);
    await session.performActions(keys(KEY.Escape));
    await session.waitFor(`return !document.querySelector('.desktop-menu-popup')`);
    assert.equal(
      await session.execute('return document.activeElement?.id ?? null'),
      'e2e-menu-focus',
      'the focus stays where it was',
    );
    const target = await session.findElement('#e2e-under-menu');
    await session.performActions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: 0, y: 0, origin: target },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
    await session.releaseActions();
    await session.waitFor(
      `return document.getElementById('e2e-under-menu').dataset.clicks === '1'`,
    );
  });

  test('a secret set through vault_set is readable with secret-tool', async (session) => {
    const key = `e2e-menu-${process.pid}`;
    const secret = `vault-é😀-${process.pid}`;
    assert.deepEqual(await session.invoke('vault_set', { key, value: secret }), { ok: null });
    const found = secretTool('lookup', 'service', 'com.talvor.desktop', 'user', key);
    assert.equal(found.status, 0, found.stderr);
    assert.equal(found.stdout, secret);
    assert.deepEqual(await session.invoke('vault_set', { key, value: null }), { ok: null });
    const gone = secretTool('lookup', 'service', 'com.talvor.desktop', 'user', key);
    assert.equal(gone.stdout, '');
  });
}
