// Moving the focus on from a field as Tab would, for fields that keep Tab for themselves (the rich
// text editor indents with it): the desktop's text views take Ctrl+Tab for that instead.
const CANDIDATES =
  'a[href], button, input, select, textarea, summary, [tabindex], [contenteditable]:not([contenteditable="false"])';

function reachable(element: HTMLElement): boolean {
  if (element.tabIndex < 0 || element.closest('[hidden], [inert]')) return false;
  if ((element as HTMLButtonElement).disabled) return false;
  if (element instanceof HTMLInputElement && element.type === 'hidden') return false;
  return typeof element.checkVisibility === 'function' ? element.checkVisibility() : true;
}

/**
 * Focuses the field after `from` (before it, when `backwards`) in the order Tab goes, within the
 * dialog that holds `from`, or the page; answers whether there was one. Fields inside `from` are
 * passed over.
 */
export function focusNextField(from: HTMLElement, backwards = false): boolean {
  const scope = from.closest('dialog') ?? from.ownerDocument.body;
  const fields = [...scope.querySelectorAll<HTMLElement>(CANDIDATES)].filter(
    (element) => element === from || (!from.contains(element) && reachable(element)),
  );
  const at = fields.indexOf(from);
  const next = at < 0 ? undefined : fields[backwards ? at - 1 : at + 1];
  // Shown as focused, as Tab would show it: the engine leaves a field a script focuses unmarked.
  next?.focus({ focusVisible: true } as FocusOptions);
  return !!next;
}
