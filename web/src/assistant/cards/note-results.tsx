// The results panel of found notes and documents: one card per item with its excerpt, group and
// last change, and the button that edits or deletes it.
import { FileText, Star } from 'lucide-react';
import { markdownExcerpt } from '../../content/markdown';
import type { AssistantAction } from '../chat-types';
import type { CardContext } from './card-context';
import { useRefresh } from './card-parts';
import { EditResultButton, OpenResultArea, ResultCard, ResultsPanel } from './result-card';
import { DeleteButton, DeleteDialog, useDeleteConfirmation } from './result-deletion';
import {
  NOTE_PREVIEW_LIMIT,
  countLabel,
  displayInstant,
  filterTitle,
  noteChips,
  noteResults,
  type Named,
  type ResultItem,
  type Translate,
} from './result-items';
import './action-cards.css';

function groupName(groupId: string | null, groups: readonly Named[], t: Translate): string {
  if (groupId === null) return t('notes.uncategorized', 'Uncategorized');
  return (
    groups.find((group) => group.id === groupId)?.name ?? t('notes.uncategorized', 'Uncategorized')
  );
}

export function NoteResults({
  action,
  index,
  context,
}: {
  action: AssistantAction;
  index: number;
  context: CardContext;
}) {
  const { t, formats } = context;
  const type = action.type ?? 'note';
  const groups = type === 'document' ? context.documentGroups : context.noteGroups;
  const rows = noteResults(action);
  const isCount = action.operation === 'count';
  const deleteMode = action.resultMode === 'delete';
  const { refresh, error } = useRefresh(action, index, context, true);
  const deletion = useDeleteConfirmation(
    context.onDeleteItem,
    () => crypto.randomUUID(),
    t('ai.deleteActionFailed', 'Action failed.'),
  );
  const inspect = context.onInspectItem;
  const edit = context.onEditItem;
  return (
    <>
      <ResultsPanel
        title={filterTitle(type, t)}
        chips={noteChips(action, groups, context.tags, t)}
        countLabel={countLabel(action, rows.length, t)}
        error={error}
        emptyMessage={
          !isCount && rows.length === 0
            ? t('ai.noResults', 'No items found matching the criteria.')
            : null
        }
        refresh={refresh}
      >
        {!isCount && rows.length > 0
          ? rows.map(({ result, raw }) => {
              const base = { type, id: result.id, title: result.title };
              const item: ResultItem = { ...base, snapshot: raw };
              const formToken =
                typeof raw.formToken === 'string' ? raw.formToken : action.formToken;
              const excerpt = result.content
                ? markdownExcerpt(result.content, NOTE_PREVIEW_LIMIT)
                : '';
              return (
                <ResultCard
                  key={result.id}
                  open={
                    inspect ? (
                      <OpenResultArea title={result.title} onOpen={() => inspect(item)} />
                    ) : undefined
                  }
                  icons={
                    <>
                      <FileText size={16} aria-hidden="true" />
                      {result.starred ? (
                        <Star
                          size={14}
                          aria-label={t('tasks.starred', 'Starred')}
                          className="result-star"
                        />
                      ) : null}
                    </>
                  }
                  title={result.title}
                  actions={
                    deleteMode ? (
                      context.onDeleteItem ? (
                        <DeleteButton
                          title={result.title}
                          onClick={() =>
                            deletion.open({
                              ...base,
                              ...(result.revision !== undefined
                                ? { revision: result.revision }
                                : {}),
                              snapshot: formToken !== undefined ? { ...raw, formToken } : raw,
                            })
                          }
                        />
                      ) : undefined
                    ) : edit ? (
                      <EditResultButton title={result.title} onClick={() => edit(item)} />
                    ) : undefined
                  }
                  preview={excerpt ? <p>{excerpt}</p> : undefined}
                  footer={
                    <>
                      <span>{groupName(result.groupId, groups, t)}</span>
                      {result.updatedAt ? (
                        <span>{displayInstant(result.updatedAt, formats)}</span>
                      ) : null}
                    </>
                  }
                />
              );
            })
          : null}
      </ResultsPanel>
      <DeleteDialog
        deletion={deletion}
        title={t('common.delete', 'Delete')}
        labels={{ confirm: t('common.delete', 'Delete'), cancel: t('common.cancel', 'Cancel') }}
      />
    </>
  );
}
