// Edits a text editor has taken that the form around it has not rendered yet, rendered before
// anything that may act on the form. A content-editable editor reads the engine's edit of a key
// back after the key's own events, so the text it hands to its form is rendered in a task of its
// own, later, and on a loaded machine possibly only after many keys: typing stays cheap, but a
// press, a click, a submit or a key that acts (Ctrl+S, Enter in a field, Escape) taken meanwhile
// would read the form as it stood keys before. Such an event first renders every pending edit, so
// that a save it starts reads every key the page has taken.
import { flushSync } from 'react-dom';

interface PendingEdit {
  /** The editor: keys typed into it only type. */
  element: Element | null;
  /** Hands the editor's last text to its form again. */
  hand: () => void;
}

const pending = new Map<object, PendingEdit>();

/** Notes that the editor `owner` in `element` handed its form a text not rendered yet. */
export function editPending(owner: object, element: Element | null, hand: () => void): void {
  pending.set(owner, { element, hand });
}

/** The form rendered the last text of the editor `owner`, or the editor went. */
export function editRendered(owner: object): void {
  pending.delete(owner);
}

/** Renders every pending edit now. */
export function renderPendingEdits(): void {
  if (pending.size === 0) return;
  const edits = [...pending.values()];
  pending.clear();
  flushSync(() => {
    for (const edit of edits) edit.hand();
  });
}

// Keys that type or move the caret in the editor they go to, without acting on the form.
const TYPING_KEYS = new Set([
  'Backspace',
  'Delete',
  'Enter',
  'Shift',
  'CapsLock',
  'AltGraph',
  'Dead',
  'Compose',
  'Process',
  'Unidentified',
  'ArrowLeft',
  'ArrowRight',
  'ArrowUp',
  'ArrowDown',
  'Home',
  'End',
  'PageUp',
  'PageDown',
]);

function typesIntoEditor(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  if (event.key.length !== 1 && !TYPING_KEYS.has(event.key)) return false;
  const into = event.target;
  return into instanceof Node && [...pending.values()].some((edit) => edit.element?.contains(into));
}

const ACTIONS = ['pointerdown', 'mousedown', 'click', 'submit', 'beforeunload'] as const;

/** Renders the pending edits before each event of `target` that may act on a form. */
export function renderEditsBeforeActions(target: Window = window): () => void {
  const render = () => renderPendingEdits();
  const keyed = (event: KeyboardEvent) => {
    if (!typesIntoEditor(event)) renderPendingEdits();
  };
  for (const type of ACTIONS) target.addEventListener(type, render, true);
  target.addEventListener('keydown', keyed, true);
  return () => {
    for (const type of ACTIONS) target.removeEventListener(type, render, true);
    target.removeEventListener('keydown', keyed, true);
  };
}
