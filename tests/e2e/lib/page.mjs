// Scripts run in the program's page by the specs: a desktop command's answer, and a spec's own
// page helpers put before each script, with a failed wait saying what the screen showed.
import assert from 'node:assert/strict';

/** Runs a desktop command from the page and answers its result; fails on an error answer. */
export async function ok(session, command, args = {}) {
  const answer = await session.invoke(command, args);
  assert.ok('ok' in answer, `${command}: ${answer.error}`);
  return answer.ok;
}

/**
 * Page helpers the form-filling specs share: elements by accessible name, and values typed into
 * fields the way the page's own input events would set them.
 */
export const FORM_HELPERS = `
  const byLabel = (root, label) => [...root.querySelectorAll('[aria-label]')]
    .find((element) => element.getAttribute('aria-label') === label) ?? null;
  const buttonNamed = (root, text) => [...root.querySelectorAll('button')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const fieldLabelled = (root, text) => {
    const label = [...root.querySelectorAll('label')]
      .find((candidate) => candidate.textContent.trim().startsWith(text));
    return label?.htmlFor ? document.getElementById(label.htmlFor) : label?.querySelector('input');
  };
  const setValue = (input, value) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
  // A time typed the way the account shows times: the field's placeholder is that format.
  const setTime = (input, time) => {
    const [hour, minute] = time.split(':').map(Number);
    setValue(input, input.placeholder === 'HH:MM' ? time
      : (hour % 12 || 12) + ':' + String(minute).padStart(2, '0') + (hour < 12 ? ' AM' : ' PM'));
  };
  // A date typed the way the account shows dates: the field's placeholder is that format.
  const setDate = (input, date) => {
    const [year, month, day] = date.split('-');
    const format = input.placeholder;
    setValue(input, format === 'YYYY-MM-DD' ? date
      : format === 'MM/DD/YYYY' ? month + '/' + day + '/' + year : day + '/' + month + '/' + year);
  };
  const openDialog = (name) => [...document.querySelectorAll('dialog[open]')]
    .find((dialog) => dialog.getAttribute('aria-label') === name ||
      dialog.querySelector('h1, h2')?.textContent.trim() === name) ?? null;
`;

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
