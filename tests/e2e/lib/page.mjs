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

/**
 * The page script that waits on the element `find` (a script body answering it) until a person
 * could click it: shown, taking input (not disabled, nor in a disabled fieldset or an inert or
 * aria-disabled part), nothing it sits in still animating, and in the same place over two frames
 * (a hidden page draws none). It then clicks it when `click` is set. Answers true, or what keeps
 * the element from a click.
 */
function readyScript(helpers, find, click) {
  // Its own names start with e2e, so that neither the helpers nor `find` meet them.
  return `${helpers}
    const e2eDone = arguments[arguments.length - 1];
    const e2eFind = () => { ${find} };
    const e2eHindrance = (element) => {
      if (!element?.isConnected) return 'it is not there';
      if (element.matches(':disabled') || element.closest('[aria-disabled="true"]'))
        return 'it is disabled';
      if (element.closest('[inert]')) return 'it is inert';
      if (!element.checkVisibility()) return 'it is not shown';
      const moving = document.getAnimations().some((animation) => {
        const target = animation.effect?.target;
        return animation.playState === 'running' && target?.contains(element) &&
          animation.effect.getComputedTiming().endTime !== Infinity;
      });
      return moving ? 'it is moving' : null;
    };
    const e2ePlace = (element) => JSON.stringify(element.getBoundingClientRect());
    const e2eFirst = e2eFind();
    const e2eBefore = e2eHindrance(e2eFirst);
    if (e2eBefore) return e2eDone(e2eBefore);
    const e2eAt = e2ePlace(e2eFirst);
    const e2eLater = (next) => document.visibilityState === 'hidden'
      ? setTimeout(next) : requestAnimationFrame(() => requestAnimationFrame(next));
    e2eLater(() => {
      const element = e2eFind();
      if (element !== e2eFirst) return e2eDone('it was replaced');
      const after = e2eHindrance(element);
      if (after) return e2eDone(after);
      if (e2ePlace(element) !== e2eAt) return e2eDone('it is moving');
      if (${click}) element.click();
      e2eDone(true);
    });`;
}

async function untilReady(session, find, { helpers = '', args = [], what, timeout, click }) {
  const end = Date.now() + timeout;
  let answer = null;
  for (;;) {
    answer = await session
      .executeAsync(readyScript(helpers, find, click), ...args)
      .catch((error) => `the driver answered ${error.message}`);
    if (answer === true) return;
    if (Date.now() > end)
      throw new Error(`timed out waiting to click ${what}: ${answer ?? 'no answer'}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/**
 * Clicks, in the page, the element that `find` (a page script body after `helpers`, given `args`)
 * answers, once a person could: shown, enabled and at rest. A click on a disabled button does
 * nothing, so a step that clicks too early would wait in vain for what the click does.
 */
export function clickWhenReady(session, find, { helpers = '', args = [], what, timeout = 15000 }) {
  return untilReady(session, find, { helpers, args, what, timeout, click: true });
}

/** Waits until the element of the CSS selector could take a person's click (as above). */
export function readyToClick(session, selector, timeout = 15000) {
  return untilReady(session, 'return document.querySelector(arguments[0])', {
    args: [selector],
    what: selector,
    timeout,
    click: false,
  });
}

const MAIN_CONTENT = 'return document.querySelector("main#content")?.innerText.slice(0, 600)';

/**
 * `inPage` runs a script after `helpers`; `waitInPage` waits until such a script answers
 * something truthy, and `clickInPage` clicks the element such a script answers once a person
 * could; on time-out both report what `describe` (a page script) reads.
 */
export function pageScripts(helpers, { describe = MAIN_CONTENT, where = 'the screen shows' } = {}) {
  const described = async (session, error) => {
    const content = await session.execute(describe).catch(() => null);
    return new Error(`${error.message}; ${where}: ${content}`);
  };
  return {
    inPage(session, body, ...args) {
      return session.execute(`${helpers}\n${body}`, ...args);
    },
    async clickInPage(session, find, what, args = [], timeout = 15000) {
      try {
        await clickWhenReady(session, find, { helpers, args, what, timeout });
      } catch (error) {
        throw await described(session, error);
      }
    },
    async waitInPage(session, body, what, args = [], timeout = 15000) {
      try {
        return await session.waitFor(`${helpers}\n${body}`, { timeout, args });
      } catch {
        throw await described(session, new Error(`timed out waiting for ${what}`));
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
