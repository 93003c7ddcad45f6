// Moving the focus on from a field as Tab would, for fields that keep Tab for themselves (the rich
// text editor indents with it): the desktop's text views take Ctrl+Tab for that instead, and so
// does every control of the page, so that the focus can come back the way it went.
const EDITABLE = '[contenteditable]:not([contenteditable="false"])';
const CANDIDATES = `a[href], button, input, select, textarea, summary, [tabindex], ${EDITABLE}`;

function reachable(element: HTMLElement): boolean {
  if (element.tabIndex < 0 || element.closest('[hidden], [inert]')) return false;
  // A link or a field inside text being edited is part of that text, not a stop of its own.
  if (element.parentElement?.closest(EDITABLE)) return false;
  if ((element as HTMLButtonElement).disabled) return false;
  if (element instanceof HTMLInputElement && element.type === 'hidden') return false;
  return typeof element.checkVisibility === 'function' ? element.checkVisibility() : true;
}

function openModal(document: Document): HTMLElement | null {
  try {
    return document.querySelector<HTMLElement>('dialog:modal');
  } catch {
    return null;
  }
}

/**
 * Focuses the field after `from` (before it, when `backwards`) in the order Tab goes, within the
 * dialog that holds `from`, or the open modal dialog, or the page; answers whether there was one.
 * Fields inside `from` are passed over. With `wrap`, past the last field comes the first, as Tab
 * brings the focus round again. From what is no field (the page's body, a dialog), the first or
 * the last field inside it.
 */
export function focusNextField(from: HTMLElement, backwards = false, wrap = false): boolean {
  const scope = from.closest('dialog') ?? openModal(from.ownerDocument) ?? from.ownerDocument.body;
  const all = [...scope.querySelectorAll<HTMLElement>(CANDIDATES)];
  const fields = all.filter(
    (element) => element === from || (!from.contains(element) && reachable(element)),
  );
  const at = fields.indexOf(from);
  let next: HTMLElement | undefined;
  if (at < 0) {
    const inside = all.filter(reachable);
    next = backwards ? inside.at(-1) : inside[0];
  } else {
    const to = backwards ? at - 1 : at + 1;
    next = wrap ? fields[(to + fields.length) % fields.length] : fields[to];
  }
  if (!next || next === from) return false;
  // Shown as focused, as Tab would show it: the engine leaves a field a script focuses unmarked.
  next.focus({ focusVisible: true } as FocusOptions);
  return true;
}

/** Whether a key is Ctrl+Tab or Ctrl+Shift+Tab (Shift+Tab may come without its key's name). */
export function isControlTab(event: KeyboardEvent): boolean {
  const tab = event.key === 'Tab' || event.code === 'Tab' || event.keyCode === 9;
  return tab && event.ctrlKey && !event.altKey && !event.metaKey;
}

/**
 * Ctrl+Tab and Ctrl+Shift+Tab anywhere in the page move the focus as Tab and Shift+Tab do, round
 * the open dialog, unless something nearer took the key. Left to the window, they would take the
 * focus out of the page, and the keys typed next would go nowhere until it came back.
 */
export function moveFocusWithControlTab(target: Window = window): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented || event.isComposing || !isControlTab(event)) return;
    event.preventDefault();
    const { activeElement, body } = target.document;
    const from = activeElement instanceof HTMLElement ? activeElement : body;
    focusNextField(from, event.shiftKey, true);
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
