// Keys typed just after a click that reach the page before it: the engine queues keys and clicks
// apart, so while the page is busy with one click, the keys typed after the next one can come
// first and land where the focus still is (a button, or the field the person was leaving). When
// that click comes, its time stamp shows those keys were typed after it; they are taken back from
// where they landed and typed into the field the click put the focus in, before any later key.
import {
  editText,
  isTextField,
  plainTyping,
  textState,
  writeText,
  type TextState,
  type Typist,
} from './late-key-fields';

interface Noted {
  event: KeyboardEvent;
  /** Where the key went: the field that took it, or null for an element that takes no text. */
  typist: Typist | null;
  /** That field's text and selection before the key, for a one-line text field. */
  before: TextState | null;
  at: number;
}

interface Move {
  keys: Noted[];
  from: Typist | null;
}

// Keys kept to be moved, and for how long: as far back as a late key may be.
const KEPT = 64;
const KEPT_MS = 15_000;

// An element a printed key does nothing on (a button, a link, the page): the key went nowhere.
function tookNothing(entry: Noted): boolean {
  const target = entry.event.target;
  return (
    !entry.event.defaultPrevented &&
    // A space presses a button, and a select picks by letters.
    entry.event.key !== ' ' &&
    !(target instanceof HTMLSelectElement) &&
    !(target instanceof HTMLElement && target.isContentEditable)
  );
}

const oneLine = (typist: Typist | null): typist is Typist & { element: HTMLInputElement } =>
  !!typist && typist.element instanceof HTMLInputElement && isTextField(typist.element);

export class EarlyKeys {
  private noted: Noted[] = [];
  private pending: Move | null = null;

  constructor(private readonly clock: Pick<Performance, 'now'>) {}

  /** A key that went where the focus was. */
  note(event: KeyboardEvent, typist: Typist | null): void {
    if (event.type !== 'keydown') return;
    const now = this.clock.now();
    this.noted.push({
      event,
      typist,
      before: oneLine(typist) ? textState(typist.element) : null,
      at: now,
    });
    while (this.noted.length > KEPT || (this.noted[0] && now - this.noted[0].at > KEPT_MS)) {
      this.noted.shift();
    }
  }

  /**
   * A press stamped `stamp` has reached the page: the keys that came before it but were typed
   * after it wait to be moved into the field it puts the focus in.
   */
  pressed(stamp: number): void {
    this.pending = null;
    const keys = this.noted.filter((entry) => entry.event.timeStamp > stamp);
    if (!keys.length || !keys.every((entry) => plainTyping(entry.event))) return;
    const from = keys[0].typist;
    const together = from
      ? oneLine(from) &&
        keys[0].before !== null &&
        keys.every((entry) => entry.typist?.element === from.element)
      : keys.every((entry) => entry.typist === null && tookNothing(entry));
    if (together) this.pending = { keys, from };
  }

  get waiting(): boolean {
    return this.pending !== null;
  }

  /**
   * Moves the waiting keys into `to`, the field the press put the focus in; with `last` the move
   * is given up when the focus is not in such a field yet. Answers whether keys moved.
   */
  flush(to: Typist | null, last: boolean): boolean {
    const move = this.pending;
    if (!move) return false;
    if (!to || !to.dispatches || !to.usable()) {
      if (last || to) this.pending = null;
      return false;
    }
    this.pending = null;
    const { keys, from } = move;
    if (from && from.element === to.element) return false;
    if (oneLine(from)) {
      // Taken back only when replaying them on what the field held before them gives exactly what
      // it holds now: then nothing else changed it in between.
      let state: TextState | null = keys[0].before;
      for (const entry of keys) {
        const next = state ? editText(state, entry.event, false, from.element.maxLength) : null;
        state = next && typeof next === 'object' ? next : next === 'ignored' ? state : null;
      }
      const now = textState(from.element);
      if (!state || state.value !== now.value || state.start !== now.start) return false;
      if (!from.usable()) return false;
      writeText(from.element, keys[0].before!, 'historyUndo', null);
    }
    for (const entry of keys) {
      entry.before = oneLine(to) ? textState(to.element) : null;
      entry.typist = to;
      if (to.take(entry.event) === 'unreplayable') break;
    }
    return true;
  }
}
