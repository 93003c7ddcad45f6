// The page's scroll lock, counted across every open modal dialog.
let holders = 0;
let previousOverflow = '';

export function lockBodyScroll(): () => void {
  if (holders === 0) {
    previousOverflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
  }
  holders += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holders -= 1;
    if (holders === 0) document.body.style.overflow = previousOverflow;
  };
}

/** Whether a modal dialog of the kit holds the page at the moment. */
export function isModalDialogOpen(): boolean {
  return holders > 0;
}
