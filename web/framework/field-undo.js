// Undo and redo keys in the page's text fields: a script the desktop side adds to every view, in
// a script world of its own, before the page loads (framework/gtk/field_undo.hpp says why).
//
// The engine keeps one history for the whole page and moves a step to the other side of it
// before the field hears of it: a step the script refuses (another element's, seen by its
// beforeinput) moves untouched, and so does one in an element no longer in the page, which no
// listener here can see. Taking such a step back the other way, refused or unseen as well, leaves
// the history and every element as they were.
//
// A field whose value the page set keeps its older steps in the history, pointing at places in
// text that is no longer there: undone, they do nothing, and redone, they write their text again
// where it never was. Before such a field takes its next key, a step of an element made for the
// purpose and taken out of the page again goes on top of the history: it is refused from the
// field like any other element's, so that the field's history now starts after it.
(() => {
  const TEXT_INPUTS = new Set(['text', 'search', 'url', 'tel', 'email', 'password', 'number']);
  const HISTORY = new Set(['historyUndo', 'historyRedo']);
  const OPPOSITE = { undo: 'redo', redo: 'undo' };
  const isField = (node) =>
    node instanceof HTMLTextAreaElement ||
    (node instanceof HTMLInputElement && TEXT_INPUTS.has(node.type));

  // Each field's value as the engine's own editing last left it.
  const known = new WeakMap();
  // Fields whose value the page set since, still waiting for the step that closes their history.
  const replaced = new WeakSet();
  const wasReplaced = (field) =>
    replaced.has(field) || (known.has(field) && field.value !== known.get(field));

  // While the closing step is made, none of its focus moves or edits reach the page.
  let quiet = false;
  const hush = (event) => event.stopImmediatePropagation();
  const HUSHED = ['focus', 'blur', 'focusin', 'focusout', 'select', 'beforeinput', 'input'];
  for (const type of HUSHED.slice(0, 5))
    addEventListener(
      type,
      (event) => {
        if (quiet) hush(event);
      },
      true,
    );

  // With a listener of this world for edits on the window, the engine drops some of the letters
  // typed fast into the rich-text editors. Each text field gets listeners of its own instead, when
  // it first takes the focus, as it does before anything edits it; those for a step through the
  // history and for the closing step are on the window only while they last.
  const watched = new WeakSet();
  addEventListener(
    'focusin',
    (event) => {
      const field = event.target;
      if (!isField(field) || watched.has(field)) return;
      watched.add(field);
      // A move by drag takes the text out and puts it in before the field hears that it went: the
      // text between the two is the engine's own, not the page's.
      let dragged = false;
      field.addEventListener('beforeinput', (edit) => {
        if (!edit.isTrusted || HISTORY.has(edit.inputType)) return;
        const inDrag = dragged && edit.inputType === 'insertFromDrop';
        dragged = edit.inputType === 'deleteByDrag';
        if (!inDrag && wasReplaced(field)) replaced.add(field);
      });
      field.addEventListener('input', (edit) => {
        if (edit.isTrusted) known.set(field, field.value);
      });
    },
    true,
  );

  // Takes a step through the history for the field and answers whether the engine moved a step
  // that the field did not take: another element's, refused here before anyone hears of it, or
  // one the page refused.
  const step = (name, field) => {
    let heard = null;
    const hear = (event) => {
      if (!HISTORY.has(event.inputType)) return;
      heard = event;
      if (event.target !== field) {
        event.preventDefault();
        hush(event);
      }
    };
    addEventListener('beforeinput', hear, true);
    try {
      if (!document.execCommand(name)) return false;
      return !heard || heard.target !== field || heard.defaultPrevented;
    } finally {
      removeEventListener('beforeinput', hear, true);
    }
  };

  const closeHistory = (field) => {
    const parent = field.parentNode;
    if (!parent) return;
    replaced.add(field);
    const { selectionStart, selectionEnd, selectionDirection } = field;
    // Beside the field, so that a modal dialog holding it leaves it focusable.
    const stone = field.ownerDocument.createElement('textarea');
    stone.tabIndex = -1;
    stone.style.cssText =
      'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;pointer-events:none';
    quiet = true;
    for (const type of HUSHED.slice(5)) addEventListener(type, hush, true);
    try {
      parent.insertBefore(stone, field.nextSibling);
      stone.focus({ preventScroll: true });
      if (field.ownerDocument.activeElement !== stone) return;
      field.ownerDocument.execCommand('insertText', false, ' ');
      if (stone.value !== ' ') return;
      known.set(field, field.value);
      replaced.delete(field);
    } finally {
      stone.remove();
      field.focus({ preventScroll: true });
      for (const type of HUSHED.slice(5)) removeEventListener(type, hush, true);
      quiet = false;
    }
    if (field.selectionStart !== selectionStart || field.selectionEnd !== selectionEnd)
      field.setSelectionRange(selectionStart, selectionEnd, selectionDirection);
  };

  // By the letter the layout types, or by its place on the keyboard where the layout has no
  // Latin letters.
  const commandOf = (event) => {
    if (!event.ctrlKey || event.altKey || event.metaKey) return null;
    const key = /^[a-z]$/i.test(event.key)
      ? event.key.toLowerCase()
      : { KeyZ: 'z', KeyY: 'y' }[event.code];
    if (key === 'z') return event.shiftKey ? 'redo' : 'undo';
    if (key === 'y' && !event.shiftKey) return 'redo';
    return null;
  };

  // The page's own handlers go first: the key is answered after the last of them, where a key a
  // handler cancelled is left alone. One that stopped the key's way up has taken it as well.
  let pending = null;
  addEventListener(
    'keydown',
    (event) => {
      if (pending) removeEventListener('keydown', pending);
      pending = null;
      const field = event.target;
      if (!event.isTrusted || !isField(field) || field.readOnly || field.disabled) return;
      if (event.isComposing || event.key === 'Process') return;
      if (wasReplaced(field)) closeHistory(field);
      const name = commandOf(event);
      if (!name) return;
      pending = (late) => {
        if (late !== event) return;
        removeEventListener('keydown', pending);
        pending = null;
        if (event.defaultPrevented || document.activeElement !== field) return;
        event.preventDefault();
        if (wasReplaced(field)) return;
        if (step(name, field)) step(OPPOSITE[name], null);
      };
      addEventListener('keydown', pending);
    },
    true,
  );
})();
