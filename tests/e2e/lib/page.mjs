// Scripts run in the program's page by the specs: a desktop command's answer, and a spec's own
// page helpers put before each script, with a failed wait saying what the screen showed.
import assert from 'node:assert/strict';

/** Runs a desktop command from the page and answers its result; fails on an error answer. */
export async function ok(session, command, args = {}) {
  const answer = await session.invoke(command, args);
  assert.ok('ok' in answer, `${command}: ${answer.error}`);
  return answer.ok;
}

const MAIN_CONTENT = 'return document.querySelector("main#content")?.innerText.slice(0, 600)';

/**
 * `inPage` runs a script after `helpers`; `waitInPage` waits until such a script answers
 * something truthy, and on time-out reports what `describe` (a page script) reads.
 */
export function pageScripts(helpers, { describe = MAIN_CONTENT, where = 'the screen shows' } = {}) {
  return {
    inPage(session, body, ...args) {
      return session.execute(`${helpers}\n${body}`, ...args);
    },
    async waitInPage(session, body, what, args = [], timeout = 15000) {
      try {
        return await session.waitFor(`${helpers}\n${body}`, { timeout, args });
      } catch {
        const content = await session.execute(describe).catch(() => null);
        throw new Error(`timed out waiting for ${what}; ${where}: ${content}`);
      }
    },
  };
}

/**
 * Waits until the page has drawn `frames` more frames: for a check that something did NOT happen
 * after an input the page has already received (frames slow down with the machine, time does not).
 */
export function framesDrawn(session, frames = 30) {
  return session.executeAsync(
    `const done = arguments[1];
     let left = arguments[0];
     const next = () => (--left > 0 ? requestAnimationFrame(next) : done(null));
     requestAnimationFrame(next);`,
    frames,
  );
}
