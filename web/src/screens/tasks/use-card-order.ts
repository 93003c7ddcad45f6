// The order of the board's cards: a drag shows its preview, a finished drag or a keyboard move is
// stored through the shell and announced to screen readers.
import { useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { LanguageValue } from '../../i18n/language';
import { useDockReflow } from '../../kit/dock-reflow';
import { stepCardOrder, useSortableCards } from '../../kit/sortable-cards';
import type { TaskContentInputs } from '../screen-props';
import { fill, type CardDrag } from './board-card';
import { MY_TASKS_CARD_ID, commitCardOrder, type BoardCard, type boardCards } from './task-board';

export interface CardOrderInputs {
  board: ReturnType<typeof boardCards>;
  t: LanguageValue['t'];
  gridCardOrder: TaskContentInputs['gridCardOrder'];
  onGridCardOrderChange: TaskContentInputs['onGridCardOrderChange'];
  scopeKey: string;
}

export function useCardOrder({
  board,
  t,
  gridCardOrder,
  onGridCardOrderChange,
  scopeKey,
}: CardOrderInputs) {
  const [announcement, setAnnouncement] = useState('');
  const boardRef = useRef<HTMLDivElement>(null);
  useDockReflow(boardRef, [board.cards], true);

  // Card order: a drag shows its preview; a finished drag or a keyboard move is stored through
  // the shell, cards not shown keeping their places in the stored order.
  const shownIds = useMemo(() => board.cards.map((card) => card.id), [board.cards]);
  const cardName = (id: string) =>
    id === MY_TASKS_CARD_ID
      ? t('tasks.myTasks', 'My tasks')
      : (board.cards.find((card) => card.id === id)?.name ?? id);
  const announceMove = (id: string, order: readonly string[]) =>
    setAnnouncement(
      fill(t('tasks.listMoved', '{{name}} moved to position {{position}}.'), {
        name: cardName(id),
        position: order.indexOf(id) + 1,
      }),
    );
  const storeOrder = (order: readonly string[]) =>
    onGridCardOrderChange(commitCardOrder(gridCardOrder, order));
  const sortable = useSortableCards({
    grid: boardRef,
    keys: shownIds,
    scope: scopeKey,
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
  const latestMove = useRef({ moveCard, start: sortable.start });
  useLayoutEffect(() => {
    latestMove.current = { moveCard, start: sortable.start };
  });
  const drag = useMemo<CardDrag>(
    () => ({
      start: (event, id) => latestMove.current.start(event, id),
      move: (id, step) => latestMove.current.moveCard(id, step),
    }),
    [],
  );
  const cardsInOrder = sortable.previewKeys
    ? sortable.previewKeys
        .map((id) => board.cards.find((card) => card.id === id))
        .filter((card): card is BoardCard => card !== undefined)
    : board.cards;

  return { boardRef, announcement, sortable, drag, cardsInOrder };
}
