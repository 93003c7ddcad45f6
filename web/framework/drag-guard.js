// Keeps the selection that a drag out of the page started with until the drop: a script the
// desktop side adds to every view, in a script world of its own, before the page loads
// (framework/gtk/drag_guard.hpp says why).
//
// A drag ends with dragend; one the page cancels never starts, and the next press ends the wait
// for one that never came.
(() => {
  let drag = null;
  addEventListener(
    'dragstart',
    (event) => {
      if (!event.isTrusted) return;
      const field = event.target;
      drag =
        field instanceof HTMLTextAreaElement || field instanceof HTMLInputElement
          ? {
              field,
              start: field.selectionStart,
              end: field.selectionEnd,
              direction: field.selectionDirection,
            }
          : {};
    },
    true,
  );
  addEventListener('dragstart', (event) => {
    if (event.defaultPrevented) drag = null;
  });
  for (const type of ['dragend', 'mousedown'])
    addEventListener(
      type,
      () => {
        drag = null;
      },
      true,
    );
  addEventListener(
    'selectstart',
    (event) => {
      if (drag && event.isTrusted) event.preventDefault();
    },
    true,
  );
  addEventListener(
    'drop',
    (event) => {
      const kept = drag;
      if (!event.isTrusted || !kept?.field || kept.start === null) return;
      const { field, start, end, direction } = kept;
      if (field.isConnected && (field.selectionStart !== start || field.selectionEnd !== end))
        field.setSelectionRange(start, end, direction);
    },
    true,
  );
})();
