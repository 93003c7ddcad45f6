// How a key that reached the page after the field it was typed in lost the focus is applied to
// that field as typing would have applied it: text fields through their value and selection,
// number fields through the engine's own editing (they show no caret to scripts), selects by
// their type-ahead. A key that would do something this cannot repeat says so, so that the keys
// typed after it are not put at a place the field no longer has.

/** What became of a late key. */
export type Outcome =
  /** Applied to its field. */
  | 'taken'
  /** It changes nothing in a field (a modifier, Escape). */
  | 'ignored'
  /** It does something to its field that cannot be repeated here (Tab, paste, a line move). */
  | 'unreplayable';

/** Where keys typed before a press belong. */
export interface Typist {
  element: Element;
  /** Whether the field is still there and takes typing. */
  usable(): boolean;
  /** Applies the key's own editing (its handlers have run). */
  take(event: KeyboardEvent): Outcome;
  /** A check that the field still holds what it holds now, its text and its caret. */
  mark(): () => boolean;
  /** Whether page handlers see the key on the field first (the rich-text editor runs its own). */
  dispatches: boolean;
}

// Input kinds whose value is free text with a caret scripts can see (the date and time fields
// are among them).
const TEXT_INPUTS = new Set(['text', 'search', 'url', 'tel', 'password', '']);
// Input kinds whose caret only the engine knows: their keys go through its own editing.
const CARETLESS_INPUTS = new Set(['number', 'email']);

export type TextField = HTMLInputElement | HTMLTextAreaElement;

export function isTextField(element: Element | null): element is TextField {
  return (
    element instanceof HTMLTextAreaElement ||
    (element instanceof HTMLInputElement && TEXT_INPUTS.has(element.type))
  );
}

const NO_EFFECT_KEYS = new Set([
  'Shift',
  'Control',
  'Alt',
  'AltGraph',
  'Meta',
  'OS',
  'Super',
  'Hyper',
  'CapsLock',
  'NumLock',
  'ScrollLock',
  'Fn',
  'FnLock',
  'Escape',
  'Insert',
  'Pause',
  'PrintScreen',
  'ContextMenu',
  'Unidentified',
]);

/** A key that changes nothing in a field: a modifier, Escape, a function or media key. */
export function noEffect(event: KeyboardEvent): boolean {
  return (
    NO_EFFECT_KEYS.has(event.key) ||
    /^F\d{1,2}$/.test(event.key) ||
    /^(Audio|Media|Browser|Launch)/.test(event.key)
  );
}

/** A key still inside an input method or a dead key: what it types is not known yet. */
export function composing(event: KeyboardEvent): boolean {
  return event.isComposing || event.key === 'Process' || event.key === 'Dead';
}

const shortcut = (event: KeyboardEvent) => event.ctrlKey || event.metaKey;

/** One printed character (a letter, digit, space or sign) typed without a shortcut modifier. */
export function printable(event: KeyboardEvent): boolean {
  return !shortcut(event) && !event.altKey && [...event.key].length === 1;
}

/** Plain typing: what can be put into another field as it is (early keys move only so). */
export function plainTyping(event: KeyboardEvent): boolean {
  if (composing(event)) return false;
  if (noEffect(event)) return true;
  if (shortcut(event) || event.altKey) return false;
  return printable(event) || event.key === 'Backspace' || event.key === 'Delete';
}

const command = (event: KeyboardEvent, letter: string) =>
  shortcut(event) && !event.altKey && event.key.toLowerCase() === letter;

/** A text, its selection and the direction the selection was made in. */
export interface TextState {
  value: string;
  start: number;
  end: number;
  backward: boolean;
}

export function textState(field: TextField): TextState {
  const value = field.value;
  const start = field.selectionStart ?? value.length;
  return {
    value,
    start,
    end: field.selectionEnd ?? start,
    backward: field.selectionDirection === 'backward',
  };
}

const sameText = (a: TextState, b: TextState) =>
  a.value === b.value && a.start === b.start && a.end === b.end;

const HIGH_SURROGATE = /[\uD800-\uDBFF]/;
const LOW_SURROGATE = /[\uDC00-\uDFFF]/;
const WORD = /[\p{L}\p{N}_]/u;

/** The position one character before or after `at`, a surrogate pair counting as one. */
function step(value: string, at: number, forward: boolean): number {
  if (forward) {
    if (at >= value.length) return at;
    return HIGH_SURROGATE.test(value[at]) && LOW_SURROGATE.test(value[at + 1] ?? '')
      ? at + 2
      : at + 1;
  }
  if (at <= 0) return 0;
  return LOW_SURROGATE.test(value[at - 1]) && HIGH_SURROGATE.test(value[at - 2] ?? '')
    ? at - 2
    : at - 1;
}

/** The start of the word before `at`, or the end of the word after it, as word moves go. */
function wordStep(value: string, at: number, forward: boolean): number {
  let position = at;
  if (forward) {
    while (position < value.length && !WORD.test(value[position])) position += 1;
    while (position < value.length && WORD.test(value[position])) position += 1;
  } else {
    while (position > 0 && !WORD.test(value[position - 1])) position -= 1;
    while (position > 0 && WORD.test(value[position - 1])) position -= 1;
  }
  return position;
}

/** Replaces the selection by `text`, cut to what the field's length limit leaves room for. */
function insert(state: TextState, text: string, maxLength: number): TextState {
  const room =
    maxLength >= 0 ? maxLength - (state.value.length - (state.end - state.start)) : Infinity;
  const kept = room >= text.length ? text : [...text].slice(0, Math.max(0, room)).join('');
  if (kept === '') return state;
  const value = state.value.slice(0, state.start) + kept + state.value.slice(state.end);
  const caret = state.start + kept.length;
  return { value, start: caret, end: caret, backward: false };
}

function remove(state: TextState, from: number, to: number): TextState {
  if (from === to) return state;
  return {
    value: state.value.slice(0, from) + state.value.slice(to),
    start: from,
    end: from,
    backward: false,
  };
}

/** Moves the selection's moving end to `to`, extending from its fixed end or collapsing there. */
function moveTo(state: TextState, to: number, extend: boolean): TextState {
  if (!extend) return { ...state, start: to, end: to, backward: false };
  const anchor = state.backward ? state.end : state.start;
  return to < anchor
    ? { ...state, start: to, end: anchor, backward: true }
    : { ...state, start: anchor, end: to, backward: false };
}

/**
 * The text field after `event` as its own editing would leave it; 'ignored' when the key changes
 * nothing and 'unreplayable' when it does what is not repeated here. A new line in a text area
 * is text; Enter in a one-line field submits its form, which is not text editing ('submit').
 */
export function editText(
  state: TextState,
  event: KeyboardEvent,
  multiline: boolean,
  maxLength = -1,
): TextState | Exclude<Outcome, 'taken'> | 'submit' {
  if (composing(event)) return 'unreplayable';
  if (printable(event)) return insert(state, event.key, maxLength);
  const { value, start, end } = state;
  const moving = state.backward ? start : end;
  switch (event.key) {
    case 'Enter':
      if (shortcut(event) || event.altKey) return 'ignored';
      return multiline ? insert(state, '\n', maxLength) : 'submit';
    case 'Backspace':
    case 'Delete': {
      if (event.altKey || event.shiftKey) return 'unreplayable';
      if (start !== end) return remove(state, start, end);
      const forward = event.key === 'Delete';
      const other = shortcut(event) ? wordStep(value, start, forward) : step(value, start, forward);
      return forward ? remove(state, start, other) : remove(state, other, start);
    }
    case 'ArrowLeft':
    case 'ArrowRight': {
      if (event.altKey) return 'unreplayable';
      const forward = event.key === 'ArrowRight';
      if (!shortcut(event) && !event.shiftKey && start !== end) {
        return moveTo(state, forward ? end : start, false);
      }
      const from = event.shiftKey ? moving : forward ? end : start;
      const to = shortcut(event) ? wordStep(value, from, forward) : step(value, from, forward);
      return moveTo(state, to, event.shiftKey);
    }
    case 'Home':
    case 'End':
      // A text area's lines are the lines it shows, which only its own layout knows.
      if (multiline && !shortcut(event)) return 'unreplayable';
      return moveTo(state, event.key === 'Home' ? 0 : value.length, event.shiftKey);
    case 'a':
    case 'A':
      if (command(event, 'a') && !event.shiftKey) {
        return { value, start: 0, end: value.length, backward: false };
      }
      break;
  }
  if (noEffect(event)) return 'ignored';
  if (command(event, 'c') || (shortcut(event) && event.key === 'Insert')) return 'ignored';
  // Tab, line moves, paste, cut and undo: each changes what the keys after it reach.
  if (['Tab', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown'].includes(event.key)) {
    return 'unreplayable';
  }
  if (['v', 'x', 'z', 'y'].some((letter) => command(event, letter))) return 'unreplayable';
  // Any other shortcut does nothing to a text field's text.
  return 'ignored';
}

/** Writes `state` into the field the way typing does, so that the field's owner sees it. */
export function writeText(
  field: TextField,
  state: TextState,
  inputType: string,
  data: string | null,
) {
  const prototype =
    field instanceof HTMLTextAreaElement
      ? HTMLTextAreaElement.prototype
      : HTMLInputElement.prototype;
  const changed = field.value !== state.value;
  if (changed) Object.getOwnPropertyDescriptor(prototype, 'value')?.set?.call(field, state.value);
  try {
    field.setSelectionRange(state.start, state.end, state.backward ? 'backward' : 'forward');
  } catch {
    // A detached field may refuse a selection; its text is what counts.
  }
  if (changed) field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType, data }));
}

/** The key's submission of a one-line field's form, as Enter in it does. */
function submitImplicitly(field: HTMLInputElement): void {
  const form = field.form;
  if (!form) return;
  const submitter = [...form.elements].find(
    (element): element is HTMLButtonElement | HTMLInputElement =>
      (element instanceof HTMLButtonElement || element instanceof HTMLInputElement) &&
      element.type === 'submit',
  );
  if (submitter) {
    if (!submitter.disabled) submitter.click();
    return;
  }
  const blocking = [...form.elements].filter(
    (element) =>
      element instanceof HTMLInputElement &&
      (TEXT_INPUTS.has(element.type) || CARETLESS_INPUTS.has(element.type)),
  );
  if (blocking.length <= 1) form.requestSubmit();
}

function textTypist(field: TextField): Typist {
  const multiline = field instanceof HTMLTextAreaElement;
  return {
    element: field,
    dispatches: true,
    usable: () => field.isConnected && !field.disabled && !field.readOnly,
    take: (event) => {
      const before = textState(field);
      const after = editText(before, event, multiline, field.maxLength);
      if (after === 'submit') {
        submitImplicitly(field as HTMLInputElement);
        return 'taken';
      }
      if (typeof after === 'string') return after;
      const deleting = event.key === 'Backspace' || event.key === 'Delete';
      const inputType = deleting
        ? event.key === 'Delete'
          ? 'deleteContentForward'
          : 'deleteContentBackward'
        : 'insertText';
      const data = printable(event) ? event.key : event.key === 'Enter' ? '\n' : null;
      writeText(field, after, inputType, data);
      return 'taken';
    },
    mark: () => {
      const state = textState(field);
      return () => sameText(textState(field), state);
    },
  };
}

// Focus moves that only let the engine edit a field are not the person's: nothing hears them.
const FOCUS_EVENTS = ['focus', 'blur', 'focusin', 'focusout'] as const;
const unheard = (event: Event) => event.stopImmediatePropagation();

/**
 * Runs `edit` with the focus in `field` and gives the focus, and the selection it had, back to
 * where it was; false when the field cannot take the focus or the edit fails. The engine restores
 * a field's own caret when it takes the focus again.
 */
function withFocus(field: HTMLElement, edit: () => boolean): boolean {
  const document = field.ownerDocument;
  const view = document.defaultView;
  if (!view) return false;
  const previous = document.activeElement;
  if (previous === field) return edit();
  const selection = document.getSelection();
  const ranges =
    previous instanceof HTMLElement && previous.isContentEditable && selection
      ? Array.from({ length: selection.rangeCount }, (_, index) => selection.getRangeAt(index))
      : [];
  for (const type of FOCUS_EVENTS) view.addEventListener(type, unheard, true);
  try {
    field.focus({ preventScroll: true });
    return document.activeElement === field && edit();
  } finally {
    if (previous instanceof HTMLElement && previous !== document.body && previous.isConnected) {
      previous.focus({ preventScroll: true });
      if (ranges.length && selection) {
        selection.removeAllRanges();
        for (const range of ranges) selection.addRange(range);
      }
    } else if (document.activeElement === field) {
      field.blur();
    }
    for (const type of FOCUS_EVENTS) view.removeEventListener(type, unheard, true);
  }
}

type EditingDocument = Document & {
  execCommand?: (command: string, showUi?: boolean, value?: string) => boolean;
};
type ModifiableSelection = Selection & {
  modify?: (alter: string, direction: string, granularity: string) => void;
};

/** The engine's editing command on the focused field; false when the engine has none. */
function exec(document: Document, name: string, value?: string): boolean {
  const run = (document as EditingDocument).execCommand;
  if (typeof run !== 'function') return false;
  try {
    return run.call(document, name, false, value);
  } catch {
    return false;
  }
}

function modify(document: Document, alter: string, direction: string, granularity: string) {
  const selection = document.getSelection() as ModifiableSelection | null;
  if (!selection || typeof selection.modify !== 'function') return false;
  selection.modify(alter, direction, granularity);
  return true;
}

/** The engine's own editing for `event` in the focused field, or null when there is none. */
function engineEdit(event: KeyboardEvent, document: Document): (() => boolean) | null {
  if (printable(event)) return () => exec(document, 'insertText', event.key);
  const alter = event.shiftKey ? 'extend' : 'move';
  const word = shortcut(event) ? 'word' : 'character';
  switch (event.key) {
    case 'Backspace':
    case 'Delete': {
      if (event.altKey || event.shiftKey) return null;
      const forward = event.key === 'Delete';
      return () => {
        if (shortcut(event) && document.getSelection()?.isCollapsed) {
          if (!modify(document, 'extend', forward ? 'forward' : 'backward', 'word')) return false;
        }
        return exec(document, forward ? 'forwardDelete' : 'delete');
      };
    }
    case 'ArrowLeft':
    case 'ArrowRight':
      if (event.altKey) return null;
      return () =>
        modify(document, alter, event.key === 'ArrowRight' ? 'forward' : 'backward', word);
    case 'Home':
    case 'End':
      return () =>
        modify(
          document,
          alter,
          event.key === 'End' ? 'forward' : 'backward',
          shortcut(event) ? 'documentboundary' : 'lineboundary',
        );
  }
  if (command(event, 'a') && !event.shiftKey) return () => exec(document, 'selectAll');
  if (command(event, 'z')) return () => exec(document, event.shiftKey ? 'redo' : 'undo');
  if (command(event, 'y')) return () => exec(document, 'redo');
  if (command(event, 'c')) return () => exec(document, 'copy');
  if (command(event, 'x')) return () => exec(document, 'cut');
  return null;
}

/** A number or email field: its caret is the engine's, so the engine edits it. */
function caretlessTypist(field: HTMLInputElement): Typist {
  const number = field.type === 'number';
  return {
    element: field,
    dispatches: true,
    usable: () => field.isConnected && !field.disabled && !field.readOnly,
    take: (event) => {
      if (composing(event)) return 'unreplayable';
      if (event.key === 'Enter' && !shortcut(event) && !event.altKey) {
        submitImplicitly(field);
        return 'taken';
      }
      if (number && (event.key === 'ArrowUp' || event.key === 'ArrowDown') && !shortcut(event)) {
        try {
          if (event.key === 'ArrowUp') field.stepUp();
          else field.stepDown();
        } catch {
          return 'unreplayable';
        }
        field.dispatchEvent(new Event('input', { bubbles: true }));
        field.dispatchEvent(new Event('change', { bubbles: true }));
        return 'taken';
      }
      const edit = engineEdit(event, field.ownerDocument);
      if (edit) return withFocus(field, edit) ? 'taken' : 'unreplayable';
      // Paste needs the clipboard, which a script cannot read at once.
      const other = noEffect(event) || (shortcut(event) && !command(event, 'v'));
      return other ? 'ignored' : 'unreplayable';
    },
    // Such a field shows scripts neither its caret nor a half-typed number: its value is all there
    // is to compare.
    mark: () => {
      const value = field.value;
      const bad = field.validity.badInput;
      return () => field.value === value && field.validity.badInput === bad;
    },
  };
}

// What each select has been typed lately, to find an option by its first letters as the engine
// does: keys within a second of each other add up, one letter typed again moves to the next
// option starting with it.
const TYPE_AHEAD_MS = 1_000;
const typedAhead = new WeakMap<HTMLSelectElement, { text: string; stamp: number }>();

/** Notes a key a select took itself, so that a late key goes on from what it typed. */
export function noteSelectKey(select: HTMLSelectElement, event: KeyboardEvent): void {
  if (!printable(event)) return;
  const last = typedAhead.get(select);
  const text =
    last && event.timeStamp - last.stamp < TYPE_AHEAD_MS ? last.text + event.key : event.key;
  typedAhead.set(select, { text, stamp: event.timeStamp });
}

const optionText = (option: HTMLOptionElement) =>
  (option.label || option.textContent || '').trim().toLowerCase();

function typeAhead(select: HTMLSelectElement, event: KeyboardEvent): number {
  noteSelectKey(select, event);
  const text = typedAhead.get(select)!.text.toLowerCase();
  const options = [...select.options];
  const count = options.length;
  const current = select.selectedIndex;
  const repeated = [...text].every((letter) => letter === text[0]);
  const prefix = repeated ? text[0] : text;
  const from = repeated ? current + 1 : Math.max(0, current);
  for (let offset = 0; offset < count; offset += 1) {
    const index = (from + offset) % count;
    const option = options[index];
    if (!option.disabled && optionText(option).startsWith(prefix)) return index;
  }
  return current;
}

function selectTypist(select: HTMLSelectElement): Typist {
  const choose = (index: number) => {
    if (index < 0 || index === select.selectedIndex) return;
    select.selectedIndex = index;
    select.dispatchEvent(new Event('input', { bubbles: true }));
    select.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const enabled = () =>
    [...select.options].flatMap((option, index) => (option.disabled ? [] : [index]));
  return {
    element: select,
    dispatches: true,
    usable: () => select.isConnected && !select.disabled,
    take: (event) => {
      if (composing(event)) return 'unreplayable';
      if (printable(event) && event.key !== ' ') {
        choose(typeAhead(select, event));
        return 'taken';
      }
      const indices = enabled();
      const at = indices.indexOf(select.selectedIndex);
      if (!shortcut(event) && !event.altKey && indices.length) {
        if (event.key === 'ArrowDown') choose(indices[Math.min(indices.length - 1, at + 1)]);
        else if (event.key === 'ArrowUp') choose(indices[Math.max(0, at - 1)]);
        else if (event.key === 'Home') choose(indices[0]);
        else if (event.key === 'End') choose(indices[indices.length - 1]);
        else return noEffect(event) || event.key === 'Backspace' ? 'ignored' : 'unreplayable';
        return 'taken';
      }
      return noEffect(event) || shortcut(event) ? 'ignored' : 'unreplayable';
    },
    mark: () => {
      const index = select.selectedIndex;
      return () => select.selectedIndex === index;
    },
  };
}

/** The typist of a form field that takes keys, or null for anything else. */
export function fieldTypist(element: Element | null): Typist | null {
  if (isTextField(element)) return textTypist(element);
  if (element instanceof HTMLInputElement && CARETLESS_INPUTS.has(element.type)) {
    return caretlessTypist(element);
  }
  if (element instanceof HTMLSelectElement && !element.multiple) return selectTypist(element);
  return null;
}
