// The key that saves an open form: Ctrl+S (Cmd+S) alone. With Shift or Alt the same letter is
// another command (the rich editor's strike-through, the menu's "Sync now"), never a save.
interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export function isSaveShortcut(event: KeyPress): boolean {
  return (
    (event.ctrlKey || event.metaKey) &&
    !event.shiftKey &&
    !event.altKey &&
    event.key.toLowerCase() === 's'
  );
}
