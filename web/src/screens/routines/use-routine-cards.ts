// The routines screen's list cards: which show and in what order, dragging or stepping one to a
// new place, and the announcement of the move.
import { useMemo, useRef, useState } from 'react';
import { stepCardOrder, useSortableCards } from '../../kit/sortable-cards';
import type { ListEntity, RoutineEntity } from '../../model';
import { commitCardOrder } from '../tasks/task-board';
import { routineListCards, type ListFilter } from './routine-schedule';
import { fill } from './routine-text';
import type { Grouping } from './use-routine-filters';

export interface RoutineCardsOptions {
  lists: readonly ListEntity[];
  visible: readonly RoutineEntity[];
  listFilter: ListFilter;
  hiddenListIds: readonly string[];
  gridCardOrder: readonly string[];
  onGridCardOrderChange?(order: string[]): void;
  /** The name of the card for routines in no list. */
  defaultName: string;
  /** Drags are kept apart per account and grouping. */
  scope: string;
  grouping: Grouping;
  t: (key: string, fallback: string) => string;
}

export function useRoutineCards({
  lists,
  visible,
  listFilter,
  hiddenListIds,
  gridCardOrder,
  onGridCardOrderChange,
  defaultName,
  scope,
  grouping,
  t,
}: RoutineCardsOptions) {
  const [announcement, setAnnouncement] = useState('');
  const cards = useMemo(
    () =>
      routineListCards(lists, visible, {
        listFilter,
        hiddenListIds,
        cardOrder: gridCardOrder,
        defaultName,
      }),
    [lists, visible, listFilter, hiddenListIds, gridCardOrder, defaultName],
  );

  const boardRef = useRef<HTMLDivElement>(null);
  const shownIds = useMemo(() => cards.map((card) => card.id), [cards]);
  const reorderable = grouping === 'list' && onGridCardOrderChange !== undefined;
  const storeOrder = (order: readonly string[]) =>
    onGridCardOrderChange?.(commitCardOrder(gridCardOrder, order));
  const cardName = (id: string) => cards.find((card) => card.id === id)?.name ?? id;
  const announceMove = (id: string, order: readonly string[]) =>
    setAnnouncement(
      fill(t('tasks.listMoved', '{{name}} moved to position {{position}}.'), {
        name: cardName(id),
        position: order.indexOf(id) + 1,
      }),
    );
  const sortable = useSortableCards({
    grid: boardRef,
    keys: shownIds,
    scope,
    onCommit: storeOrder,
    onFinish: (id, order, canceled) => {
      if (canceled) setAnnouncement(t('tasks.dragCanceled', 'Reorder canceled.'));
      else announceMove(id, order);
    },
  });
  const moveCard = (id: string, step: number) => {
    const order = stepCardOrder(shownIds, id, step);
    if (!order) return;
    storeOrder(order);
    announceMove(id, order);
  };
  const cardsInOrder = sortable.previewKeys
    ? sortable.previewKeys
        .map((id) => cards.find((card) => card.id === id))
        .filter((card) => card !== undefined)
    : cards;

  return { cards, cardsInOrder, boardRef, reorderable, sortable, moveCard, announcement };
}

export type RoutineCards = ReturnType<typeof useRoutineCards>;
