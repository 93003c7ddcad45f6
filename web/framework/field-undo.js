// Undo and redo keys in the page's text fields: a script the desktop side adds to every view, in
// a script world of its own, before the page loads (framework/gtk/field_undo.hpp says why).
(() => {
  const TEXT_INPUTS = new Set(['text', 'search', 'url', 'tel', 'email', 'password', 'number']);
  const HISTORY = new Set(['historyUndo', 'historyRedo']);
  const OPPOSITE = { undo: 'redo', redo: 'undo' };
  const isField = (node) =>
    node instanceof HTMLTextAreaElement ||
    (node instanceof HTMLInputElement && TEXT_INPUTS.has(node.type));

  // Each field's value as the engine's own editing last left it.
  const known = new WeakMap();
  // Fields whose value the page set since and whose history is not closed yet.
  const replaced = new WeakSet();
  const wasReplaced = (field) =>
    replaced.has(field) || (known.has(field) && field.value !== known.get(field));
  // How many of each field's undone steps it may redo. The engine keeps an undone step for redo
  // after the field is edited again, when its places in the text are gone: redone, it writes its
  // text again where it never was.
  const redoable = new WeakMap();

  // The engine keeps one history for the whole page and moves a step to the other side of it
  // before the field hears of it: a step the script refuses (another element's, seen by its
  // beforeinput) moves untouched, and so does one no listener here sees (an element no longer in
  // the page, another frame's). Taking such a step back the other way, refused or unseen as well,
  // leaves the history and every element as they were.
  //
  // A field whose value the page set keeps its older steps in the history, pointing at places in
  // text that is no longer there: undone, they do nothing, and redone, they write their text again
  // where it never was. Before such a field's next edit, a step of a frame kept for the purpose
  // goes on top of the history; the field refuses it like any other element's, so that its
  // history now starts after it. The frame has a selection of its own: editing there moves neither
  // the focus nor the field's caret, and leaves a key alone that an input method is composing.
  // The frame is made before anything is edited, as adding a frame empties the page's history.
  const keeper = document.createElement('iframe');
  keeper.tabIndex = -1;
  keeper.setAttribute('aria-hidden', 'true');
  keeper.style.cssText =
    'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;pointer-events:none;border:0';
  document.documentElement?.append(keeper);
  const stones = keeper.contentDocument;
  stones?.addEventListener(
    'beforeinput',
    (event) => {
      if (HISTORY.has(event.inputType)) event.preventDefault();
    },
    true,
  );

  const closeHistory = (field) => {
    const body = stones?.body;
    let closed = false;
    if (body && keeper.isConnected) {
      body.contentEditable = 'true';
      try {
        // A step of its own, never more typing added to the one before.
        const selection = stones.getSelection();
        selection.removeAllRanges();
        selection.collapse(body, 0);
        closed = stones.execCommand('insertText', false, ' ');
      } finally {
        body.contentEditable = 'false';
        body.textContent = '';
      }
    }
    if (closed) {
      known.set(field, field.value);
      replaced.delete(field);
    } else {
      replaced.add(field);
    }
  };

  // With a listener of this world for edits on the window, the engine drops some of the letters
  // typed fast into the rich-text editors. Each text field gets listeners of its own instead, when
  // it first takes the focus, as it does before anything edits it; those for a step through the
  // history are on the window only while it lasts.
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
        if (!inDrag && wasReplaced(field)) closeHistory(field);
        redoable.delete(field);
      });
      field.addEventListener('input', (edit) => {
        if (!edit.isTrusted) return;
        known.set(field, field.value);
        const count = redoable.get(field) ?? 0;
        if (edit.inputType === 'historyUndo') redoable.set(field, count + 1);
        if (edit.inputType === 'historyRedo') redoable.set(field, Math.max(count - 1, 0));
      });
    },
    true,
  );

  // Takes a step through the history for the field and answers whether the engine moved a step
  // that the field did not take: another element's, refused here before anyone hears of it, one
  // no listener here sees, or one the page refused.
  const step = (name, field) => {
    let heard = null;
    const hear = (event) => {
      if (!HISTORY.has(event.inputType)) return;
      heard = event;
      if (event.target !== field) {
        event.preventDefault();
        event.stopImmediatePropagation();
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
      const name = commandOf(event);
      if (!name) return;
      pending = (late) => {
        if (late !== event) return;
        removeEventListener('keydown', pending);
        pending = null;
        if (event.defaultPrevented || document.activeElement !== field) return;
        event.preventDefault();
        // Nothing of the field's own since the page set its value, or nothing left to redo.
        if (wasReplaced(field)) return;
        if (name === 'redo' && !redoable.get(field)) return;
        if (step(name, field)) step(OPPOSITE[name], null);
      };
      addEventListener('keydown', pending);
    },
    true,
  );
})();
