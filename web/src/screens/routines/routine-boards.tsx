// The routines screen's two boards: a card per list, which can be reordered, or a card per
// frequency, each holding its routines' rows.
import { Plus, Repeat } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { EmptyState } from '../../kit/kit-pieces';
import { CardDragHandle } from '../../kit/sortable-cards';
import type { DateFormat, RoutineEntity, RoutineFrequency, TimeFormat } from '../../model';
import { RoutineRow, type RoutineRowHandlers } from './routine-row';
import { DEFAULT_CARD_ID, FREQUENCIES, nextRoutineDate } from './routine-schedule';
import { fill, frequencyTitle } from './routine-text';
import type { RoutineCards } from './use-routine-cards';

/** What every row on either board is shown with. */
export interface RoutineRowsContext {
  /** Open generated tasks per routine. */
  counts: ReadonlyMap<string, number>;
  today: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
  busy: boolean;
  handlers: RoutineRowHandlers;
  listName(routine: RoutineEntity): string;
}

function RoutineRows({
  routines,
  showList,
  rows,
}: {
  routines: readonly RoutineEntity[];
  showList: boolean;
  rows: RoutineRowsContext;
}) {
  return (
    <ul className="routine-list">
      {routines.map((routine) => (
        <RoutineRow
          key={routine.id}
          routine={routine}
          openTasks={rows.counts.get(routine.id) ?? 0}
          next={nextRoutineDate(routine, rows.today)}
          listName={showList ? rows.listName(routine) : undefined}
          dateFormat={rows.dateFormat}
          timeFormat={rows.timeFormat}
          busy={rows.busy}
          handlers={rows.handlers}
        />
      ))}
    </ul>
  );
}

export interface RoutineListBoardProps {
  cards: Omit<RoutineCards, 'boardRef'>;
  boardRef: RoutineCards['boardRef'];
  rows: RoutineRowsContext;
  canCreate: boolean;
  onCreate(listId: string | null): void;
}

export function RoutineListBoard({
  cards,
  boardRef,
  rows,
  canCreate,
  onCreate,
}: RoutineListBoardProps) {
  const { t } = useLanguage();
  const { sortable } = cards;
  if (cards.cards.length === 0) {
    return (
      <EmptyState
        icon={<Repeat size={28} />}
        title={t('routines.noRoutinesFound', 'No routines found')}
        description={t(
          'routines.noRoutinesHint',
          'There are no routines matching your current filters or in any active list.',
        )}
      />
    );
  }
  return (
    <div className="routine-board" ref={boardRef} data-tour="routine-cards">
      {cards.cardsInOrder.map((card) => {
        const name = card.name;
        const createLabel = fill(t('routines.createIn', 'Create routine in {{name}}'), { name });
        return (
          <section
            key={card.id}
            className={
              sortable.draggingKey === card.id
                ? 'routine-card sortable-card-placeholder'
                : 'routine-card'
            }
            inert={sortable.draggingKey === card.id}
            data-card-id={card.id}
            aria-label={name}
          >
            <header className="routine-card-header">
              <h2 className="routine-card-title">
                <span>{name}</span>
                <span className="routine-card-count">{card.routines.length}</span>
              </h2>
              <div className="routine-card-actions">
                {cards.reorderable ? (
                  <span title={t('routines.dragHint', 'Drag to reorder this list')}>
                    <CardDragHandle
                      label={fill(t('routines.dragToReorder', 'Drag to reorder {{name}}'), {
                        name,
                      })}
                      onPointerDown={(event) => sortable.start(event, card.id)}
                      onMove={(step) => cards.moveCard(card.id, step)}
                    />
                  </span>
                ) : null}
                {card.id !== DEFAULT_CARD_ID ? (
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={createLabel}
                    title={createLabel}
                    disabled={!canCreate}
                    onClick={() => onCreate(card.listId)}
                  >
                    <Plus aria-hidden="true" size={16} />
                  </button>
                ) : null}
              </div>
            </header>
            {card.routines.length === 0 ? (
              <p className="routine-card-empty">
                {t('routines.noRoutinesInList', 'No routines in this list')}
              </p>
            ) : (
              <RoutineRows routines={card.routines} showList={false} rows={rows} />
            )}
          </section>
        );
      })}
    </div>
  );
}

export interface RoutineFrequencyBoardProps {
  visible: readonly RoutineEntity[];
  rows: RoutineRowsContext;
  canCreate: boolean;
  onCreate(frequency: RoutineFrequency): void;
}

export function RoutineFrequencyBoard({
  visible,
  rows,
  canCreate,
  onCreate,
}: RoutineFrequencyBoardProps) {
  const { t } = useLanguage();
  return (
    <div className="routine-board" data-tour="routine-cards">
      {FREQUENCIES.map((cadence) => {
        const routines = visible.filter((routine) => routine.frequency === cadence);
        const createLabel = fill(t('routines.createFrequency', 'Create {{frequency}} routine'), {
          frequency: cadence,
        });
        return (
          <section key={cadence} className="routine-card" aria-label={cadence}>
            <header className="routine-card-header">
              <h2 className="routine-card-title">
                <span>{frequencyTitle(t, cadence)}</span>
                <span className="routine-card-count">{routines.length}</span>
              </h2>
              <div className="routine-card-actions">
                <button
                  type="button"
                  className="icon-button"
                  aria-label={createLabel}
                  title={createLabel}
                  disabled={!canCreate}
                  onClick={() => onCreate(cadence)}
                >
                  <Plus aria-hidden="true" size={16} />
                </button>
              </div>
            </header>
            {routines.length === 0 ? (
              <p className="routine-card-empty">
                {fill(t('routines.noFrequencyRoutines', 'No {{frequency}} routines'), {
                  frequency: cadence,
                })}
              </p>
            ) : (
              <RoutineRows routines={routines} showList rows={rows} />
            )}
          </section>
        );
      })}
    </div>
  );
}
