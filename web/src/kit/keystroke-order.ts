// Puts keystrokes that reach the page after a click they were typed before back into the text
// field that had the focus when they were typed.
//
// The web engine queues key events and pointer events apart and sends each queue's next event
// only once the page has answered the previous one, so while the page is busy a click can
// overtake keys typed before it: the click moves the focus and those last characters land in
// the clicked control (a priority radio, a date field) or nowhere. Every event carries the time
// it was made at, so a key older than the last press was typed before it.

type TextField = HTMLInputElement | HTMLTextAreaElement;

// Input kinds whose value is free text with a caret.
const TEXT_INPUTS = new Set(['text', 'search', 'email', 'url', 'tel', 'password', '']);

function textField(element: Element | null): TextField | null {
  if (element instanceof HTMLTextAreaElement) return element;
  if (element instanceof HTMLInputElement && TEXT_INPUTS.has(element.type)) return element;
  return null;
}

// How far apart a late key and the press it lost to may be. Under load the engine was seen to
// deliver keys more than two seconds after a click that overtook them; a key typed long before
// the press, or arriving long after it, is left where the engine put it.
const LATE_KEY_MS = 15_000;

interface Press {
  at: number;
  field: TextField | null;
}

// How long the page must hear no late key before a save may read its fields, and the longest a
// save waits for them: once the page is idle the engine hands over its queued keys at once.
const QUIET_MS = 150;
const SETTLE_LIMIT_MS = 3_000;

// What the watcher saw last, for a save that must not read its fields before late keys are in.
interface Watched {
  target: Window;
  press: Press | null;
  lastLateKey: number;
}
let watched: Watched | null = null;

/** Writes `value` the way typing does, so that a controlled field's owner sees the change. */
function typeInto(field: TextField, value: string, caret: number, data: string | null): void {
  const prototype =
    field instanceof HTMLTextAreaElement
      ? HTMLTextAreaElement.prototype
      : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, 'value')?.set?.call(field, value);
  try {
    field.setSelectionRange(caret, caret);
  } catch {
    // Fields without a caret never get here; a detached one may refuse.
  }
  field.dispatchEvent(
    new InputEvent('input', {
      bubbles: true,
      inputType: data === null ? 'deleteContentBackward' : 'insertText',
      data,
    }),
  );
}

/** The late key as the field would have taken it; false when it is not text editing. */
function replay(field: TextField, event: KeyboardEvent): boolean {
  const value = field.value;
  const start = field.selectionStart ?? value.length;
  const end = field.selectionEnd ?? start;
  if (event.key === 'Backspace') {
    if (start === end && start === 0) return true;
    const from = start === end ? start - 1 : start;
    typeInto(field, value.slice(0, from) + value.slice(end), from, null);
    return true;
  }
  // One printed character (a letter, digit, space or sign), no shortcut.
  if ([...event.key].length !== 1) return false;
  const next = value.slice(0, start) + event.key + value.slice(end);
  if (field.maxLength >= 0 && next.length > field.maxLength) return true;
  typeInto(field, next, start + event.key.length, event.key);
  return true;
}

/**
 * Watches `target` (the page's window) for keys that arrive after a newer pointer press and
 * hands them to the text field that had the focus before that press. Answers the stop function.
 */
export function keepKeystrokeOrder(target: Window = window): () => void {
  let press: Press | null = null;
  const state: Watched = { target, press: null, lastLateKey: -Infinity };
  watched = state;
  const pressed = (event: Event) => {
    press = { at: event.timeStamp, field: textField(target.document.activeElement) };
    // When the press reached the page, in the same clock as the quiet period below.
    state.press = { at: target.performance.now(), field: press.field };
  };
  const keyed = (event: KeyboardEvent) => {
    const field = press?.field;
    if (!press || !field || event.timeStamp >= press.at) return;
    if (press.at - event.timeStamp > LATE_KEY_MS) return;
    if (target.performance.now() - press.at > LATE_KEY_MS) return;
    if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
    if (!field.isConnected || field.disabled || field.readOnly) return;
    if (target.document.activeElement === field) return;
    if (!replay(field, event)) return;
    state.lastLateKey = target.performance.now();
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  target.addEventListener('pointerdown', pressed, true);
  target.addEventListener('keydown', keyed, true);
  return () => {
    target.removeEventListener('pointerdown', pressed, true);
    target.removeEventListener('keydown', keyed, true);
    if (watched === state) watched = null;
  };
}

/**
 * Resolves once keys typed before the last pointer press have reached their field: at once when
 * that press did not leave a text field, else when the page has heard no late key for a moment.
 * A save started by a click awaits it before reading what was typed.
 */
export function lateKeysSettled(): Promise<void> {
  const state = watched;
  const started = state?.target.performance.now() ?? 0;
  const quietSince = () => Math.max(state?.press?.at ?? -Infinity, state?.lastLateKey ?? -Infinity);
  if (!state?.press?.field || started - state.press.at > LATE_KEY_MS) return Promise.resolve();
  return new Promise((resolve) => {
    const check = () => {
      const now = state.target.performance.now();
      if (now - quietSince() >= QUIET_MS || now - started >= SETTLE_LIMIT_MS) resolve();
      else state.target.setTimeout(check, QUIET_MS / 3);
    };
    check();
  });
}
