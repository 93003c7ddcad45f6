// Where the focus goes once a reply has come: back to the composer, unless the person has put it
// on another control meanwhile (a form opened from the reply, a field of an editor), where the
// keys they type next must land.
export function refocusComposer(composer: HTMLTextAreaElement | null): void {
  if (!composer?.isConnected) return;
  const document = composer.ownerDocument;
  const active = document.activeElement;
  const bar = composer.closest('form') ?? composer.parentElement;
  if (active && active !== document.body && !bar?.contains(active)) return;
  composer.focus();
}
