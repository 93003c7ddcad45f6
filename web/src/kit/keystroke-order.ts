// Puts keystrokes that reach the page after a click they were typed before back into the text
// field that had the focus when they were typed: an input, a text area, or a rich-text editor.
//
// The web engine queues key events and pointer events apart and sends each queue's next event
// only once the page has answered the previous one, so while the page is busy a click can
// overtake keys typed before it: the click moves the focus and those last characters land in
// the clicked control (a priority radio, a date field) or nowhere. Every event carries the time
// it was made at, so a key older than the last press was typed before it.
//
// A save started by a pointer must also wait for those keys before it reads the form: a submit
// by a pressed submit button, or a click on a pressed control marked with `AFTER_TYPING`, after
// a press that left a text field is held until the late keys are in, then let through again, so
// that the form's latest render runs it with every value as it stands.

type TextField = HTMLInputElement | HTMLTextAreaElement;

// Input kinds whose value is free text with a caret (the date and time fields are among them).
const TEXT_INPUTS = new Set(['text', 'search', 'email', 'url', 'tel', 'password', '']);

function textField(element: Element | null): TextField | null {
  if (element instanceof HTMLTextAreaElement) return element;
  if (element instanceof HTMLInputElement && TEXT_INPUTS.has(element.type)) return element;
  return null;
}

/**
 * A text editor the page draws itself (a content-editable rich-text editor): late keys go through
 * its own editing commands, since the engine types into such an element only while it has the
 * focus.
 */
export interface LateKeyTaker {
  /** Takes one key as typing would; false when it is not text editing. */
  take(event: KeyboardEvent): boolean;
  /** Whether the editor takes typing now. */
  editable(): boolean;
}

const takers = new WeakMap<Element, LateKeyTaker>();

/** Lets the content-editable editor inside `element` take the keys typed into it late. */
export function acceptLateKeys(element: Element, taker: LateKeyTaker): () => void {
  takers.set(element, taker);
  return () => {
    if (takers.get(element) === taker) takers.delete(element);
  };
}

/** Where keys typed before a press belong. */
interface Typist {
  element: Element;
  usable(): boolean;
  take(event: KeyboardEvent): boolean;
}

function typistOf(element: Element | null): Typist | null {
  const field = textField(element);
  if (field) {
    return {
      element: field,
      usable: () => field.isConnected && !field.disabled && !field.readOnly,
      take: (event) => replay(field, event),
    };
  }
  if (!(element instanceof HTMLElement) || !element.isContentEditable) return null;
  for (let node: Element | null = element; node; node = node.parentElement) {
    const taker = takers.get(node);
    if (taker) {
      return {
        element,
        usable: () => element.isConnected && taker.editable(),
        take: (event) => taker.take(event),
      };
    }
  }
  return null;
}

// How far apart a late key and the press it lost to may be. Under load the engine was seen to
// deliver keys several seconds after a click that overtook them; a key typed long before the
// press, or arriving long after it, is left where the engine put it.
const LATE_KEY_MS = 15_000;

// How long the page must be idle with no late key before a held save may read its fields, when
// nothing shows for certain that the keys are in. Once the page is idle the engine hands over
// its queued keys at once; while the page is busy, or not running at all on a loaded machine, it
// holds them, so the time by which a check comes late does not count as quiet. Late keys that
// come slowly, as on a loaded machine, make the quiet longer: three times the longest gap seen
// between them, up to a bound. With no late key at all the wait ends after that bound; once late
// keys come, each shows the queue still moves, so the wait may last until keys typed that long
// before could no longer count as late.
const QUIET_MS = 300;
const LONGEST_QUIET_MS = 3_000;
const STEP_MS = 30;
const BUSY_MS = 100;
// The presses kept to tell which of them a late key lost its field to.
const PRESSES_KEPT = 8;

/** Marks a control whose click acts on what was typed (a save, a close that asks first). */
export const AFTER_TYPING = 'data-after-typing';

interface Press {
  /** What was pressed. */
  target: EventTarget | null;
  /** The press's own time stamp, in the clock key events are stamped in. */
  stamp: number;
  /** When the press reached the page. */
  at: number;
  typist: Typist | null;
  /** A save after the press has already waited for its late keys. */
  settled: boolean;
}

// What the watcher saw last, for a save that must not read its fields before late keys are in.
interface Watched {
  target: Window;
  /** The last presses, oldest first. */
  presses: Press[];
  /** When a key typed before the last press last reached the page. */
  lastLateKey: number;
  /** The longest time between two late keys reaching the page since the last press. */
  lateKeyGap: number;
  /**
   * The newest stamp of any key event that reached the page. Each queue is delivered in order,
   * so once it passes the last press every key typed before that press is in.
   */
  lastKeyStamp: number;
  /** Keys pressed and not yet released, by code, with their press's stamp: a release will come. */
  down: Map<string, number>;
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
  // One printed character (a letter, digit, space or sign), no shortcut; a new line in a text area.
  const text = event.key === 'Enter' && field instanceof HTMLTextAreaElement ? '\n' : event.key;
  if ([...text].length !== 1) return false;
  const next = value.slice(0, start) + text + value.slice(end);
  if (field.maxLength >= 0 && next.length > field.maxLength) return true;
  typeInto(field, next, start + text.length, text);
  return true;
}

const lastPress = (state: Watched): Press | null => state.presses.at(-1) ?? null;

/** Whether keys typed before a recent press that left a text field may still be on their way. */
function mayBeLate(state: Watched): boolean {
  const now = state.target.performance.now();
  return state.presses.some(
    (press) => press.typist && !press.settled && now - press.at <= LATE_KEY_MS,
  );
}

/** Every key typed before the last press is known to be in. */
function keysAllIn(state: Watched): boolean {
  const press = lastPress(state);
  return !press || state.lastKeyStamp >= press.stamp;
}

// A key pressed this long before the press and still down is held on purpose (a modifier) or
// its release went elsewhere: it says nothing about keys in flight.
const KEY_HELD_MS = 1_000;

/** A key typed just before the last press is still down: its release has yet to come. */
function keyStillDown(state: Watched): boolean {
  const press = lastPress(state);
  return (
    !!press &&
    [...state.down.values()].some(
      (stamp) => stamp < press.stamp && press.stamp - stamp < KEY_HELD_MS,
    )
  );
}

/**
 * Watches `target` (the page's window) for keys that arrive after a newer pointer press and
 * hands them to the text field that had the focus before that press, and holds a save started
 * by that press until they are in. Answers the stop function.
 */
export function keepKeystrokeOrder(target: Window = window): () => void {
  const state: Watched = {
    target,
    presses: [],
    lastLateKey: -Infinity,
    lateKeyGap: 0,
    lastKeyStamp: -Infinity,
    down: new Map(),
  };
  watched = state;
  const clock = target.performance;

  const pressed = (event: Event) => {
    state.presses.push({
      target: event.target,
      stamp: event.timeStamp,
      at: clock.now(),
      typist: typistOf(target.document.activeElement),
      settled: false,
    });
    if (state.presses.length > PRESSES_KEPT) state.presses.shift();
    state.lateKeyGap = 0;
  };

  const lateKeyCame = () => {
    const now = clock.now();
    if (state.lastLateKey > (lastPress(state)?.at ?? Infinity)) {
      state.lateKeyGap = Math.max(state.lateKeyGap, now - state.lastLateKey);
    }
    state.lastLateKey = now;
  };

  /** The first press after a key stamped `stamp`: the one that took the focus from its field. */
  const pressAfter = (stamp: number) => state.presses.find((press) => press.stamp > stamp);

  const keyed = (event: KeyboardEvent) => {
    state.lastKeyStamp = Math.max(state.lastKeyStamp, event.timeStamp);
    if (event.type === 'keyup') state.down.delete(event.code);
    else state.down.set(event.code, event.timeStamp);
    const press = pressAfter(event.timeStamp);
    if (!press) return;
    // Any late key, even one that is not typing (Shift before a colon), means more may follow.
    lateKeyCame();
    const typist = press.typist;
    if (event.type !== 'keydown' || !typist) return;
    if (press.stamp - event.timeStamp > LATE_KEY_MS) return;
    if (clock.now() - press.at > LATE_KEY_MS) return;
    if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
    if (!typist.usable()) return;
    const focused = target.document.activeElement;
    if (focused && (focused === typist.element || typist.element.contains(focused))) return;
    if (!typist.take(event)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    // After the key's own work: the quiet a save waits for starts once the page is free again.
    state.lastLateKey = clock.now();
  };

  // A held form or control, and the one being let through again.
  const holding = new Set<Element>();
  let releasing: Element | null = null;
  const hold = (event: Event, element: Element, release: () => void) => {
    event.preventDefault();
    event.stopImmediatePropagation();
    // A second press while the first waits asks for the same thing.
    if (holding.has(element)) return;
    holding.add(element);
    void lateKeysSettled().then(() => {
      holding.delete(element);
      if (!element.isConnected) return;
      releasing = element;
      try {
        release();
      } finally {
        releasing = null;
      }
    });
  };

  // Only what a person's press started waits: a submit by Enter or a click by a script goes at
  // once.
  const pressedLast = (element: Element) => {
    const pressed = lastPress(state)?.target;
    return pressed instanceof Node && element.contains(pressed);
  };
  const pressedSubmitOf = (form: HTMLFormElement) => {
    const pressed = lastPress(state)?.target;
    const control = pressed instanceof Element ? pressed.closest('button, input') : null;
    return (
      (control instanceof HTMLButtonElement || control instanceof HTMLInputElement) &&
      control.type === 'submit' &&
      control.form === form
    );
  };

  const submitted = (event: Event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement) || form === releasing || !mayBeLate(state)) return;
    if (!pressedSubmitOf(form)) return;
    const submitter = (event as SubmitEvent).submitter;
    hold(event, form, () => {
      const own =
        (submitter instanceof HTMLButtonElement || submitter instanceof HTMLInputElement) &&
        submitter.isConnected &&
        submitter.form === form;
      form.requestSubmit(own ? submitter : undefined);
    });
  };

  const clicked = (event: Event) => {
    const control =
      event.target instanceof Element ? event.target.closest(`[${AFTER_TYPING}]`) : null;
    if (!(control instanceof HTMLElement) || control === releasing || !pressedLast(control)) return;
    if (!mayBeLate(state)) return;
    hold(event, control, () => control.click());
  };

  target.addEventListener('pointerdown', pressed, true);
  target.addEventListener('keydown', keyed, true);
  target.addEventListener('keyup', keyed, true);
  target.addEventListener('submit', submitted, true);
  target.addEventListener('click', clicked, true);
  return () => {
    target.removeEventListener('pointerdown', pressed, true);
    target.removeEventListener('keydown', keyed, true);
    target.removeEventListener('keyup', keyed, true);
    target.removeEventListener('submit', submitted, true);
    target.removeEventListener('click', clicked, true);
    if (watched === state) watched = null;
  };
}

/**
 * Resolves once keys typed before the last pointer presses have reached their fields: at once
 * when no recent press left a text field, else once a key typed after the press has come, or
 * when no key typed before it is still down and the page has been idle with no late key for a
 * moment. Submits and marked controls wait for it by themselves; another save started by a
 * pointer awaits it before reading what was typed.
 */
export function lateKeysSettled(): Promise<void> {
  const state = watched;
  if (!state || !mayBeLate(state)) return Promise.resolve();
  const clock = state.target.performance;
  const started = clock.now();
  const pressedAt = lastPress(state)?.at ?? started;
  // With no late key at all the wait is short; while they come it lasts as long as they count.
  const until = () =>
    state.lastLateKey > pressedAt ? pressedAt + LATE_KEY_MS : started + LONGEST_QUIET_MS;
  let quietFrom = started;
  let due = started;
  return new Promise((resolve) => {
    const check = () => {
      const now = clock.now();
      if (now - due > BUSY_MS) quietFrom = Math.min(now, quietFrom + (now - due));
      quietFrom = Math.max(quietFrom, state.lastLateKey);
      if (keyStillDown(state)) quietFrom = now;
      const quiet = Math.min(LONGEST_QUIET_MS, Math.max(QUIET_MS, 3 * state.lateKeyGap));
      if (keysAllIn(state) || now - quietFrom >= quiet || now >= until()) {
        for (const press of state.presses) press.settled = true;
        resolve();
        return;
      }
      due = now + STEP_MS;
      state.target.setTimeout(check, STEP_MS);
    };
    check();
  });
}
