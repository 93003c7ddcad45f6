// The real program's menu keystrokes and vault as the desktop sees them: copy and paste through
// desktop_run_command inside a text field, and a vault secret read back with secret-tool.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

import { skip } from '../lib/runner.mjs';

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
