// The drag guard: while a drag of the page's own lasts, the engine's selecting is cancelled, and a
// text field's selection is what the drag started with when the drop comes.
import { afterEach, describe, expect, it } from 'vitest';

import script from './drag-guard.js?raw';
import { WebKitPageModel } from '../tests/support/webkit-page-model';

const engines: WebKitPageModel[] = [];
afterEach(() => engines.splice(0).forEach((engine) => engine.close()));

function pageWithSelection() {
  const page = new WebKitPageModel(script);
  engines.push(page);
  const field = page.field('field', 'textarea', 'alpha bravo charlie');
  field.focus();
  field.setSelectionRange(6, 11, 'backward');
  const fire = (type: string, { trusted = true, target = field as EventTarget } = {}) => {
    const event = new page.window.Event(type, { bubbles: true, cancelable: true });
    if (trusted) Object.defineProperty(event, 'isTrusted', { value: true });
    target.dispatchEvent(event);
    return event;
  };
  return { page, field, fire };
}

describe('the drag guard', () => {
  it('cancels selecting from the start of a drag to its end and puts the dragged selection back before the drop', () => {
    const { field, fire } = pageWithSelection();
    expect(fire('selectstart').defaultPrevented).toBe(false);
    fire('dragstart');
    expect(fire('selectstart').defaultPrevented).toBe(true);
    // The engine's late move shrank the selection to a letter.
    field.setSelectionRange(6, 7);
    fire('drop');
    expect([field.selectionStart, field.selectionEnd, field.selectionDirection]).toEqual([
      6,
      11,
      'backward',
    ]);
    fire('dragend');
    expect(fire('selectstart').defaultPrevented).toBe(false);
    // A drag that never came to an end gives way to the next press.
    fire('dragstart');
    fire('mousedown');
    expect(fire('selectstart').defaultPrevented).toBe(false);
  });

  it("leaves a drag the page cancelled alone, and a script's events", () => {
    const { page, field, fire } = pageWithSelection();
    const cancel = (event: Event) => event.preventDefault();
    page.document.addEventListener('dragstart', cancel);
    fire('dragstart');
    expect(fire('selectstart').defaultPrevented).toBe(false);
    page.document.removeEventListener('dragstart', cancel);

    fire('dragstart', { trusted: false });
    expect(fire('selectstart').defaultPrevented).toBe(false);
    fire('dragstart');
    expect(fire('selectstart', { trusted: false }).defaultPrevented).toBe(false);
    field.setSelectionRange(6, 7);
    fire('drop', { trusted: false });
    expect([field.selectionStart, field.selectionEnd]).toEqual([6, 7]);
  });
});
