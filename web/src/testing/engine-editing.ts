// For tests: the web engine's editing commands on the focused number or email field, which the
// simulated DOM lacks. The engine keeps such a field's caret where the person left it and shows it
// to no script; here it stays at the end of the text, unless all of it was selected.
import { vi } from 'vitest';

const allSelected = new WeakSet<HTMLInputElement>();

function write(field: HTMLInputElement, value: string, inputType: string, data: string | null) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(field, value);
  field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType, data }));
}

function run(command: string, _showUi?: boolean, value?: string): boolean {
  const field = document.activeElement;
  if (!(field instanceof HTMLInputElement) || !['number', 'email'].includes(field.type)) {
    return false;
  }
  const whole = allSelected.has(field);
  allSelected.delete(field);
  const text = field.value;
  switch (command) {
    case 'insertText':
      write(field, (whole ? '' : text) + (value ?? ''), 'insertText', value ?? null);
      return true;
    case 'delete':
      write(field, whole ? '' : text.slice(0, -1), 'deleteContentBackward', null);
      return true;
    case 'selectAll':
      allSelected.add(field);
      return true;
    default:
      return false;
  }
}

/** Gives the document the engine's editing commands until the returned function is called. */
export function installEngineEditing(): () => void {
  const spy = vi.fn(run);
  Object.defineProperty(document, 'execCommand', { value: spy, configurable: true });
  return () => {
    delete (document as { execCommand?: unknown }).execCommand;
  };
}
