// The page's scroll lock, counted across every open modal dialog.
let holders = 0;
let previous = { body: '', root: '' };
const watchers = new Set<() => void>();

function changed(): void {
  for (const watcher of [...watchers]) watcher();
}

// The root element takes part too: the page's sheet gives it its own overflow, and then the
// window scrolls by the root's overflow and would ignore the body's.
export function lockBodyScroll(): () => void {
  if (holders === 0) {
    const root = document.documentElement;
    previous = { body: document.body.style.overflow, root: root.style.overflow };
    document.body.style.overflow = 'hidden';
    root.style.overflow = 'hidden';
  }
  holders += 1;
  changed();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holders -= 1;
    if (holders === 0) {
      document.body.style.overflow = previous.body;
      document.documentElement.style.overflow = previous.root;
    }
    changed();
  };
}

/** Whether a modal dialog of the kit holds the page at the moment. */
export function isModalDialogOpen(): boolean {
  return holders > 0;
}

/** Calls `watcher` whenever a modal dialog takes or leaves the page; answers how to stop. */
export function watchModalDialogs(watcher: () => void): () => void {
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}
