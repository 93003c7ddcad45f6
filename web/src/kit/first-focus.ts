// Where the focus goes when a panel or a dialog opens: what asks for it, else the first field, else
// the first control; never a toggle, which the first Space would press without a word (a star
// set, a switch turned off) by a person who only meant to start reading or typing.

// An editor's header buttons come before its title field in the page, so fields come first.
const FOCUS_ORDER = [
  '[autofocus]',
  "input:not([type='hidden']):not(:disabled), select:not(:disabled), textarea:not(:disabled)",
  "button:not(:disabled), [tabindex='0']",
];

const TOGGLE_ROLES = new Set(['switch', 'checkbox', 'radio', 'menuitemcheckbox', 'menuitemradio']);

/** A control that a key press turns on or off rather than acts on. */
export function isToggle(element: Element): boolean {
  if (element.hasAttribute('aria-pressed')) return true;
  if (TOGGLE_ROLES.has(element.getAttribute('role') ?? '')) return true;
  return element instanceof HTMLInputElement && ['checkbox', 'radio'].includes(element.type);
}

/** The element inside `container` that takes the focus when it opens, if any. */
export function firstFocusTarget(container: Element): HTMLElement | null {
  // One that asks for the focus has it, even a toggle: that is the form's own choice.
  const asked = container.querySelector<HTMLElement>(FOCUS_ORDER[0]!);
  if (asked) return asked;
  for (const selector of FOCUS_ORDER.slice(1)) {
    for (const found of container.querySelectorAll<HTMLElement>(selector)) {
      if (!isToggle(found)) return found;
    }
  }
  return null;
}

/**
 * The platform's own opening focus (a dialog's first focusable element) may land on a toggle:
 * moves it on to the first element that may have it, and leaves any other choice alone.
 */
export function keepFirstFocusOffToggles(container: Element): void {
  const focused = container.ownerDocument.activeElement;
  if (!focused || !container.contains(focused) || focused === container) return;
  if (!isToggle(focused) || focused.hasAttribute('autofocus')) return;
  firstFocusTarget(container)?.focus({ preventScroll: true });
}
