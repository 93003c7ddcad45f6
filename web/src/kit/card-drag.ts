// Reordering of card grids by pointer: which card is dragged, which one is under the pointer.
import { useCallback, useRef, useState, type PointerEvent } from 'react';

/** A copy of `list` with the element at `from` moved to `to`; unchanged when that is not possible. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const copy = [...list];
  const inRange = (index: number) => Number.isInteger(index) && index >= 0 && index < list.length;
  if (!inRange(from) || !inRange(to) || from === to) return copy;
  const [moved] = copy.splice(from, 1);
  copy.splice(to, 0, moved);
  return copy;
}

export interface CardDrag {
  draggedCard: string | null;
  dropTargetCard: string | null;
  setDropTargetCard: (id: string | null) => void;
  startCardDrag: (event: PointerEvent<HTMLElement>, id: string) => void;
  cardAtPoint: (x: number, y: number) => string | null;
  stopCardDrag: (target: string | null) => void;
}

export function useCardDrag(
  ids: readonly string[] | (() => readonly string[]),
  onReorder: (ids: string[]) => void,
  selector = '.list-card',
  key = 'listId',
): CardDrag {
  const [draggedCard, setDraggedCard] = useState<string | null>(null);
  const [dropTargetCard, setDropTargetCard] = useState<string | null>(null);
  const dragged = useRef<string | null>(null);
  const currentIds = useCallback(() => (typeof ids === 'function' ? ids() : ids), [ids]);

  const startCardDrag = useCallback((event: PointerEvent<HTMLElement>, id: string) => {
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    dragged.current = id;
    setDraggedCard(id);
    document.body.dataset.cardDragging = 'true';
  }, []);

  const cardAtPoint = useCallback(
    (x: number, y: number) => {
      const card = document.elementFromPoint(x, y)?.closest<HTMLElement>(selector);
      const id = card?.dataset[key];
      return id && currentIds().includes(id) ? id : null;
    },
    [selector, key, currentIds],
  );

  const stopCardDrag = useCallback(
    (target: string | null) => {
      const from = dragged.current;
      if (from && target && target !== from) {
        const list = currentIds();
        const reordered = moveItem(list, list.indexOf(from), list.indexOf(target));
        if (reordered.some((id, index) => id !== list[index])) onReorder(reordered);
      }
      dragged.current = null;
      setDraggedCard(null);
      setDropTargetCard(null);
      delete document.body.dataset.cardDragging;
    },
    [currentIds, onReorder],
  );

  return {
    draggedCard,
    dropTargetCard,
    setDropTargetCard,
    startCardDrag,
    cardAtPoint,
    stopCardDrag,
  };
}
