// A test model of the web engine for the page scripts' tests, never part of the program: a page of
// its own with the scripts loaded as the desktop side adds them, and the editing history as
// WebKitGTK keeps it, which the simulated DOM lacks.
//
// The engine keeps one history for the whole page, its frames included. Undo and redo move a step
// to the other side of it before its element hears of it, and whether or not the element refuses
// it. A new step never empties the redo side. Typing adds to the field's open step until the page
// sets the field's value or another step comes. A step is applied at its places in the text as
// they were, whatever text is there now.
import { Window as HappyWindow } from 'happy-dom';

type Field = HTMLInputElement | HTMLTextAreaElement;

interface Step {
  target: Element;
  at: number;
  removed: string;
  inserted: string;
  open: boolean;
}

function trusted<T extends Event>(event: T): T {
  Object.defineProperty(event, 'isTrusted', { value: true });
  return event;
}

export class WebKitPageModel {
  private readonly happy = new HappyWindow();
  /** The page's window, with the DOM's own types. */
  readonly window = this.happy as unknown as Window & typeof globalThis;
  readonly document = this.window.document;
  /** Every focus() and blur() any script called, in order. */
  readonly focusCalls: string[] = [];
  private readonly done: Step[] = [];
  private readonly undone: Step[] = [];

  constructor(...scripts: string[]) {
    for (const name of ['focus', 'blur'] as const) {
      const proto = this.window.HTMLElement.prototype;
      const original = proto[name];
      const calls = this.focusCalls;
      proto[name] = function (this: HTMLElement, ...args: unknown[]) {
        calls.push(`${name} ${this.id || this.tagName.toLowerCase()}`);
        return (original as (...a: unknown[]) => void).apply(this, args);
      };
    }
    Object.defineProperty(this.document, 'execCommand', {
      value: (name: string) => (name === 'undo' || name === 'redo' ? this.travel(name) : false),
    });
    this.giveFramesDocuments();
    for (const script of scripts) this.happy.eval(script);
  }

  close() {
    void this.happy.happyDOM.close();
  }

  /** A text field in the page; `type` "textarea" makes a text area. */
  field(id: string, type = 'text', value = ''): Field {
    const field =
      type === 'textarea'
        ? this.document.createElement('textarea')
        : Object.assign(this.document.createElement('input'), { type });
    field.id = id;
    field.value = value;
    this.document.body.append(field);
    return field;
  }

  /**
   * A key pressed and released in the focused element, with what it types (when no handler
   * cancelled it) in between. Answers the keydown after every handler had it.
   */
  press(init: KeyboardEventInit, types?: () => void): KeyboardEvent {
    const target = this.document.activeElement ?? this.document.body;
    const key = (type: string) =>
      trusted(new this.window.KeyboardEvent(type, { bubbles: true, cancelable: true, ...init }));
    const down = key('keydown');
    target.dispatchEvent(down);
    if (!down.defaultPrevented) types?.();
    target.dispatchEvent(key('keyup'));
    return down;
  }

  /** Letters typed on the keyboard into the focused field at its caret, over its selection. */
  type(text: string) {
    for (const letter of text) this.press({ key: letter }, () => this.edit('insertText', letter));
  }

  /**
   * An edit of the engine's own in the focused field: its beforeinput, then unless refused the
   * change, a step (or more of the open one) and, unless not `heard` yet, its input event.
   * Answers whether it was made.
   */
  edit(inputType: string, data: string | null, { more = true, heard = true } = {}): boolean {
    const field = this.document.activeElement as Field;
    const [start, end] = [field.selectionStart ?? 0, field.selectionEnd ?? 0];
    const before = this.fire(field, 'beforeinput', inputType, data);
    if (before.defaultPrevented) return false;
    const inserted = data ?? '';
    const removed = inputType === 'deleteContentBackward' && start === end && start > 0;
    const from = removed ? start - 1 : start;
    const gone = field.value.slice(from, end);
    this.write(field, field.value.slice(0, from) + inserted + field.value.slice(end));
    field.setSelectionRange(from + inserted.length, from + inserted.length);
    const last = this.done.at(-1);
    if (
      more &&
      last?.open &&
      last.target === field &&
      last.at + last.inserted.length === from &&
      !gone
    ) {
      last.inserted += inserted;
    } else {
      this.closeTyping();
      this.done.push({ target: field, at: from, removed: gone, inserted, open: more });
    }
    if (heard) this.fire(field, 'input', inputType, data);
    return true;
  }

  /** The page sets the field's value, as a framework does: no event, and typing ends. */
  pageSets(field: Field, value: string) {
    this.write(field, value);
    this.closeTyping();
  }

  /** The steps the history holds: [undo side, redo side], elements named by id. */
  history(): [string[], string[]] {
    const name = (step: Step) => (step.target as HTMLElement).id || step.target.tagName;
    return [this.done.map(name), this.undone.map(name)];
  }

  private write(field: Field, value: string) {
    const proto = Object.getPrototypeOf(field) as object;
    Object.getOwnPropertyDescriptor(proto, 'value')?.set?.call(field, value);
  }

  private closeTyping() {
    for (const step of this.done) step.open = false;
  }

  private fire(target: EventTarget, type: string, inputType: string, data: string | null) {
    const event = trusted(
      new this.window.InputEvent(type, {
        bubbles: true,
        cancelable: type === 'beforeinput',
        composed: true,
        inputType,
        data,
      }),
    );
    target.dispatchEvent(event);
    return event;
  }

  private travel(name: 'undo' | 'redo'): boolean {
    const [from, to] = name === 'undo' ? [this.done, this.undone] : [this.undone, this.done];
    const step = from.pop();
    if (!step) return false;
    to.push(step);
    this.closeTyping();
    const inputType = name === 'undo' ? 'historyUndo' : 'historyRedo';
    if (this.fire(step.target, 'beforeinput', inputType, null).defaultPrevented) return true;
    const field = step.target;
    if (!(
      field instanceof this.window.HTMLInputElement ||
      field instanceof this.window.HTMLTextAreaElement
    ))
      return true;
    const text = (field as Field).value;
    const [out, into] =
      name === 'undo' ? [step.inserted, step.removed] : [step.removed, step.inserted];
    this.write(field as Field, text.slice(0, step.at) + into + text.slice(step.at + out.length));
    const caret = step.at + into.length;
    (field as Field).setSelectionRange(name === 'undo' ? step.at : caret, caret);
    this.fire(field, 'input', inputType, null);
    return true;
  }

  // A frame's document comes at once, as the engine's does for a frame with nothing to load, and
  // takes typing at its selection while its body is editable.
  private giveFramesDocuments() {
    const steps = this.done;
    const doc = this.document;
    const create = doc.createElement.bind(doc);
    Object.defineProperty(doc, 'createElement', {
      value: (tag: string, options?: ElementCreationOptions) => {
        const element = create(tag, options);
        if (tag.toLowerCase() !== 'iframe') return element;
        const inner = doc.implementation.createHTMLDocument('');
        let caretIn: Node | null = null;
        Object.defineProperty(inner, 'getSelection', {
          value: () => ({
            removeAllRanges: () => (caretIn = null),
            collapse: (node: Node) => (caretIn = node),
          }),
        });
        Object.defineProperty(inner, 'execCommand', {
          value: (name: string) => {
            const body = inner.body;
            if (name !== 'insertText' || body.contentEditable !== 'true' || caretIn !== body)
              return false;
            steps.push({ target: body, at: 0, removed: '', inserted: ' ', open: false });
            return true;
          },
        });
        Object.defineProperty(element, 'contentDocument', {
          get: () => (element.isConnected ? inner : null),
        });
        return element;
      },
    });
  }
}
