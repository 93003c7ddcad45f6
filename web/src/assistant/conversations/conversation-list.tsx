// The saved conversations beside the chat: search, open, and delete one or several.
import { LoaderCircle, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { SearchField } from '../../kit/kit-pieces';
import type { ConversationSummary } from '../chat-types';
import { formatRelativeTime } from './relative-time';
import './conversation-list.css';

const SEARCH_DELAY_MS = 200;
const SEARCH_MAX = 200;

export interface DeleteOutcome {
  deletedIds: string[];
  failedIds: string[];
}

export interface ConversationListProps {
  sessions: readonly ConversationSummary[];
  activeId: string;
  loading: boolean;
  pendingIds: ReadonlySet<string>;
  onSelect(id: string): void;
  onDelete(ids: string[]): Promise<DeleteOutcome>;
  onSearch(query: string, signal: AbortSignal): Promise<string[]>;
}

/** The last settled search; it is outstanding while it names another text or attempt. */
type SearchState =
  | { kind: 'done'; query: string; attempt: number; ids: ReadonlySet<string> }
  | { kind: 'failed'; query: string; attempt: number };

export function ConversationList({
  sessions,
  activeId,
  loading,
  pendingIds,
  onSelect,
  onDelete,
  onSearch,
}: ConversationListProps) {
  const { t } = useLanguage();
  const [text, setText] = useState('');
  const [settled, setSettled] = useState<SearchState | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [confirming, setConfirming] = useState<string[] | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const deletingRef = useRef(false);
  const query = text.trim();

  useEffect(() => {
    if (!query) return;
    const abort = new AbortController();
    const timer = setTimeout(() => {
      onSearch(query, abort.signal).then(
        (ids) => {
          if (!abort.signal.aborted) {
            setSettled({ kind: 'done', query, attempt, ids: new Set(ids) });
          }
        },
        () => {
          if (!abort.signal.aborted) setSettled({ kind: 'failed', query, attempt });
        },
      );
    }, SEARCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
      abort.abort();
    };
  }, [query, attempt, onSearch]);

  const searching = query !== '';
  const search = settled && settled.query === query && settled.attempt === attempt ? settled : null;
  const rows = useMemo(() => {
    if (!searching) return sessions;
    if (search?.kind !== 'done') return [];
    return sessions.filter((session) => search.ids.has(session.sessionId));
  }, [sessions, search, searching]);

  const selectable = rows.filter((row) => !pendingIds.has(row.sessionId));
  const chosen = selectable.filter((row) => selected.has(row.sessionId)).length;
  const selectAll = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (selectAll.current) {
      selectAll.current.indeterminate = chosen > 0 && chosen < selectable.length;
    }
  });

  const toggle = (id: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const confirmDelete = async () => {
    if (!confirming || deletingRef.current) return;
    deletingRef.current = true;
    setDeleting(true);
    const failedText = t(
      'chat.deleteFailed',
      'Some conversations could not be deleted. Retry the remaining selection.',
    );
    try {
      const outcome = await onDelete(confirming);
      setSelected((current) => {
        const next = new Set(current);
        for (const id of outcome.deletedIds) next.delete(id);
        return next;
      });
      setDeleteError(
        outcome.failedIds.length ? `${failedText} (${outcome.failedIds.length})` : null,
      );
    } catch {
      setDeleteError(failedText);
    } finally {
      deletingRef.current = false;
      setDeleting(false);
      setConfirming(null);
    }
  };

  const searchBusy = searching && search === null;
  const searchFailed = searching && search?.kind === 'failed';

  return (
    <div className="conversation-list">
      <div className="conversation-list-heading">
        <h2>{t('ai.recentConversations', 'Recent conversations')}</h2>
        <span className="conversation-list-count">{sessions.length}</span>
      </div>
      <div className="conversation-list-selection">
        {selecting ? (
          <>
            <label className="conversation-list-select-all">
              <input
                ref={selectAll}
                type="checkbox"
                checked={selectable.length > 0 && chosen === selectable.length}
                disabled={deleting || searchBusy || searchFailed || selectable.length === 0}
                onChange={(event) =>
                  setSelected(
                    event.target.checked
                      ? new Set(selectable.map((row) => row.sessionId))
                      : new Set(),
                  )
                }
              />
              {searching
                ? t('chat.selectAllResults', 'Select all results')
                : t('tasks.selectAll', 'Select all')}{' '}
              ({chosen})
            </label>
            <button
              type="button"
              className="conversation-list-delete-selected"
              disabled={deleting || selected.size === 0}
              onClick={() => setConfirming([...selected])}
            >
              <Trash2 aria-hidden="true" size={14} />
              {t('chat.deleteSelected', 'Delete selected conversations')} ({selected.size})
            </button>
            <button
              type="button"
              className="conversation-list-text-button"
              disabled={deleting}
              onClick={() => {
                setSelecting(false);
                setSelected(new Set());
              }}
            >
              {t('chat.cancelSelection', 'Cancel selection')}
            </button>
          </>
        ) : (
          <button
            type="button"
            className="conversation-list-text-button"
            disabled={sessions.length === 0 || deleting}
            onClick={() => setSelecting(true)}
          >
            {t('chat.selectConversations', 'Select conversations')}
          </button>
        )}
      </div>
      <SearchField
        value={text}
        onChange={(value) => setText(value.slice(0, SEARCH_MAX))}
        maxLength={SEARCH_MAX}
        disabled={deleting}
        placeholder={t('ai.searchConversations', 'Search title or content...')}
        aria-label={t('ai.searchConversations', 'Search title or content...')}
      />
      {deleteError ? (
        <p role="alert" className="conversation-list-alert">
          {deleteError}
        </p>
      ) : null}
      {searchFailed ? (
        <div role="alert" className="conversation-list-alert">
          {t('chat.searchFailed', 'Unable to search conversations.')}{' '}
          <button
            type="button"
            className="conversation-list-text-button"
            onClick={() => setAttempt((value) => value + 1)}
          >
            {t('common.retry', 'Retry')}
          </button>
        </div>
      ) : null}
      {searchBusy ? (
        <div className="conversation-list-spinner">
          <LoaderCircle aria-hidden="true" className="animate-spin" size={18} />
          <span className="sr-only">
            {t('chat.searchingConversations', 'Searching conversations...')}
          </span>
        </div>
      ) : null}
      <ul className="conversation-list-rows">
        {rows.map((session) => {
          const active = session.sessionId === activeId;
          const title = session.title || t('chat.newConversation', 'New Conversation');
          return (
            <li
              key={session.sessionId}
              className={['conversation-list-row', active ? 'is-active' : ''].join(' ').trim()}
            >
              {selecting ? (
                <input
                  type="checkbox"
                  aria-label={title}
                  checked={selected.has(session.sessionId)}
                  disabled={deleting || pendingIds.has(session.sessionId)}
                  onChange={() => toggle(session.sessionId)}
                />
              ) : null}
              <button
                type="button"
                className="conversation-list-open"
                aria-current={active ? 'true' : undefined}
                onClick={() => onSelect(session.sessionId)}
              >
                <span className="conversation-list-title">{title}</span>
                <span className="conversation-list-time">
                  {formatRelativeTime(session.updatedAt)}
                </span>
              </button>
              {selecting ? null : (
                <button
                  type="button"
                  className="icon-button conversation-list-delete"
                  title={t('chat.deleteConversation', 'Delete this conversation')}
                  aria-label={`${t('chat.deleteConversation', 'Delete this conversation')}: ${title}`}
                  onClick={() => setConfirming([session.sessionId])}
                >
                  <Trash2 aria-hidden="true" size={14} />
                </button>
              )}
            </li>
          );
        })}
      </ul>
      {rows.length === 0 && !loading && !searchBusy && !searchFailed ? (
        <p className="conversation-list-empty">
          {searching
            ? t('chat.noMatchingConversations', 'No matching conversations')
            : t('ai.noConversations', 'No conversations yet')}
        </p>
      ) : null}
      <ConfirmDialog
        isOpen={confirming !== null}
        title={t('chat.deleteConversations', 'Delete conversations')}
        message={`${t('chat.deleteConversationsQuestion', 'Delete these conversations from your history?')} (${confirming?.length ?? 0})`}
        confirmLabel={`${t('common.delete', 'Delete')} (${confirming?.length ?? 0})`}
        loading={deleting}
        onConfirm={() => void confirmDelete()}
        onCancel={() => setConfirming(null)}
      />
    </div>
  );
}
