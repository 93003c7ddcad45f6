// The notification panel closes on a press outside the centre and on Escape anywhere, while it
// listens: not while a confirmation above it has the keys and the pointer.
import { useEffect, type RefObject } from 'react';

export function useCloseOutside(
  root: RefObject<HTMLElement | null>,
  listening: boolean,
  onClose: () => void,
) {
  useEffect(() => {
    if (!listening) return;
    const onPointer = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPointer);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPointer);
      document.removeEventListener('keydown', onKey);
    };
  }, [root, listening, onClose]);
}
