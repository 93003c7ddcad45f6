// A conversation message whose found items open in place: one reader or editor at a time under
// the page's InlineReaderProvider, a list's Edit going to the list manager.
import { Eye } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { InlineDetailsProvider } from '../../content/entity-details';
import { useLanguage } from '../../i18n/language';
import { useEntityManager } from '../../kit/entity-manager-context';
import type { ResultItem } from '../cards/result-items';
import type { AssistantForm, ChatMessage } from '../chat-types';
import { replyDraftKey } from '../request-client';
import { MessageView, revealInConversation, type MessageViewProps } from '../message-view';
import { ProposalEditor } from '../forms/proposal-editor';
import { ItemReader, liveItem } from './item-reader';
import { ReplyForm } from './reply-form';
import { isReaderType } from './item-views';
import { selectionKey, useInlineReader } from './inline-reader-provider';
import './reader.css';

export interface InlineSelection {
  type: string;
  id: string;
  mode: 'view' | 'edit';
  /** Raised each time the item is opened again. */
  reopen: number;
  activation: number;
  proposal?: AssistantForm | null;
}

export interface ReaderMessageViewProps extends Omit<
  MessageViewProps,
  'onOpenItem' | 'children' | 'onInspectItem'
> {
  /** Items not opened in place (lists, temporary items), with the message that showed them. */
  onInspectItem?: (item: ResultItem, message: ChatMessage) => void;
}

/** The proposed changes of the edit-mode search that found the item, as an update form. */
function proposalFor(message: ChatMessage, item: ResultItem): AssistantForm | null {
  const actions = (message.data?.actions ?? []) as {
    action?: string;
    type?: string;
    resultMode?: string;
    proposedChanges?: Record<string, unknown>;
    results?: { id?: string }[];
  }[];
  const found = actions.find(
    (action) =>
      action.action === 'find' &&
      action.resultMode === 'edit' &&
      action.proposedChanges &&
      Object.keys(action.proposedChanges).length > 0 &&
      (action.results ?? []).some((result) => result.id === item.id),
  );
  if (!found?.proposedChanges) return null;
  return { action: 'update', entity: item.type, id: item.id, data: { ...found.proposedChanges } };
}

/** Focuses the card the user last clicked (still shown), else the first of the message's cards. */
function focusCards(root: HTMLElement | null, remembered: HTMLElement | null) {
  const cards = root?.querySelector<HTMLElement>('.message-view-cards');
  const scope = remembered && cards?.contains(remembered) ? remembered : cards;
  if (!scope) return;
  const target = scope.matches('[tabindex]')
    ? scope
    : (scope.querySelector<HTMLElement>('button, [tabindex]') ?? scope);
  target.focus();
  revealInConversation(scope);
}

function InlineItemReader({
  selection,
  collapseEditors,
  collapseVersion,
  onEdit,
  onDone,
}: {
  selection: InlineSelection;
  collapseEditors: boolean;
  collapseVersion: number;
  onEdit: () => void;
  onDone: () => void;
}) {
  const { t } = useLanguage();
  const reader = useInlineReader();
  const [collapsed, setCollapsed] = useState(collapseEditors);
  const [seen, setSeen] = useState({ collapseEditors, collapseVersion, reopen: selection.reopen });
  const [error, setError] = useState<string | null>(null);
  // Collapsing follows the conversation; opening again follows the reopen counter.
  if (
    seen.collapseEditors !== collapseEditors ||
    seen.collapseVersion !== collapseVersion ||
    seen.reopen !== selection.reopen
  ) {
    setSeen({ collapseEditors, collapseVersion, reopen: selection.reopen });
    if (seen.reopen !== selection.reopen) setCollapsed(false);
    else if (collapseEditors || seen.collapseVersion !== collapseVersion) setCollapsed(true);
  }
  const workspace = reader?.workspace;
  const controller = reader?.controller;
  if (!workspace || !controller) return null;
  if (collapsed)
    return (
      <button
        type="button"
        className="inline-item-reader-resume secondary-button"
        onClick={() => setCollapsed(false)}
      >
        <Eye aria-hidden="true" size={14} />
        {`${t('common.view', 'View')} ${t(`ai.view.${selection.type}`, selection.type)}`}
      </button>
    );
  if (!liveItem(workspace, selection.type, selection.id))
    return (
      <p className="inline-item-reader-missing" role="status">
        {t('ai.itemUnavailable', 'This item is no longer available. Refresh the results.')}
      </p>
    );
  const openDetails = async () => {
    const outcome = await reader.openItem(
      { type: selection.type, id: selection.id, mode: 'view' },
      () => {
        onEdit();
        return true;
      },
    );
    setError(outcome.ok ? null : (outcome.error ?? null));
  };
  return (
    <div className="inline-item-reader">
      {error ? (
        <p className="inline-item-reader-missing" role="alert">
          {error}
        </p>
      ) : null}
      <InlineDetailsProvider onOpenDetails={() => void openDetails()}>
        <ItemReader
          selection={selection}
          workspace={workspace}
          controller={controller}
          onEdit={onEdit}
          onClose={() => {
            setCollapsed(true);
            onDone();
          }}
        />
      </InlineDetailsProvider>
    </div>
  );
}

export function ReaderMessageView(props: ReaderMessageViewProps) {
  const { message } = props;
  const { t } = useLanguage();
  const reader = useInlineReader();
  const manager = useEntityManager();
  const [views, setViews] = useState<InlineSelection[]>([]);
  const [edits, setEdits] = useState<InlineSelection[]>([]);
  const [refresh, setRefresh] = useState<{ type: string; serial: number } | null>(null);
  const [reveal, setReveal] = useState<{ key: string; edit: boolean } | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const lastCard = useRef<HTMLElement | null>(null);
  const shown = useRef(true);
  const latest = useRef({ props, reader, manager, views, edits });
  useLayoutEffect(() => {
    latest.current = { props, reader, manager, views, edits };
  });
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const place = useCallback(
    (mode: 'view' | 'edit', type: string, id: string, proposal?: AssistantForm | null) => {
      const current = latest.current.reader;
      if (!current) return false;
      const activation = current.nextActivation();
      const setList = mode === 'view' ? setViews : setEdits;
      const list = mode === 'view' ? latest.current.views : latest.current.edits;
      const existing = list.find((entry) => entry.type === type && entry.id === id);
      const next: InlineSelection = existing
        ? {
            ...existing,
            activation,
            reopen: existing.reopen + 1,
            proposal: proposal ?? existing.proposal,
          }
        : { type, id, mode, reopen: 0, activation, proposal: proposal ?? null };
      setList((entries) =>
        existing ? entries.map((entry) => (entry === existing ? next : entry)) : [...entries, next],
      );
      const key = selectionKey(latest.current.props.message.id, next);
      current.activate(key);
      setReveal({ key, edit: mode === 'edit' });
      return true;
    },
    [],
  );

  const openEdit = useCallback(
    (type: string, id: string, proposal?: AssistantForm | null) => {
      const { props: now, reader: current } = latest.current;
      if (!shown.current || now.collapseEditors || !current?.workspace) return false;
      if (!isReaderType(type) || !liveItem(current.workspace, type, id)) return false;
      return place('edit', type, id, proposal);
    },
    [place],
  );

  const onOpenItem = useCallback(
    (target: ChatMessage, item: ResultItem, mode: 'view' | 'edit') => {
      if (item.type === 'list') {
        // A list is edited in the list manager, never through a task form.
        if (mode !== 'edit') return false;
        const lists = latest.current.manager;
        if (!lists) return false;
        lists.manage('list');
        return true;
      }
      if (!item.id || !isReaderType(item.type)) return false;
      if (mode === 'edit') return openEdit(item.type, item.id, proposalFor(target, item));
      const workspace = latest.current.reader?.workspace;
      if (!workspace) return false;
      // A task or routine only the results hold opens as temporary details instead.
      if (
        (item.type === 'task' || item.type === 'routine') &&
        !liveItem(workspace, item.type, item.id)
      )
        return false;
      return place('view', item.type, item.id);
    },
    [openEdit, place],
  );

  // After drawing, the opened item comes into view; an editor takes the focus in its title.
  useEffect(() => {
    if (!reveal) return;
    const element = root.current?.querySelector<HTMLElement>(
      `[data-selection="${CSS.escape(reveal.key)}"]`,
    );
    if (!element) return;
    revealInConversation(element);
    if (reveal.edit)
      element
        .querySelector<HTMLElement>('input:not([type="hidden"]):not([disabled]), textarea')
        ?.focus();
    // The reveal is done once.
    setReveal(null);
  }, [reveal, views, edits]);

  const activeKey = reader?.activeKey ?? null;
  const workspace = reader?.workspace ?? null;
  const controller = reader?.controller ?? null;
  const collapseEditors = props.collapseEditors ?? false;
  const collapseVersion = props.collapseVersion ?? 0;

  const saved = async (selection: InlineSelection) => {
    const key = selectionKey(message.id, selection);
    const wasActive = latest.current.reader?.activeKey === key;
    setEdits((entries) => entries.filter((entry) => entry !== selection));
    try {
      await latest.current.reader?.controller?.sync?.();
    } catch {
      // The save itself is done; the next sync carries it.
    }
    if (!shown.current) return;
    setRefresh((previous) => ({ type: selection.type, serial: (previous?.serial ?? 0) + 1 }));
    if (wasActive) focusCards(root.current, lastCard.current);
  };

  return (
    <div ref={root} className="reader-message">
      <MessageView
        {...props}
        onOpenItem={reader && controller ? onOpenItem : undefined}
        onInspectItem={(item) => props.onInspectItem?.(item, message)}
        renderReplyForm={
          props.renderReplyForm ??
          (controller
            ? (slot) => (
                <ReplyForm
                  slot={slot}
                  workspace={workspace}
                  controller={controller}
                  timezone={props.timezone}
                  getAuthBearer={props.getAuthBearer}
                />
              )
            : undefined)
        }
        refreshRequest={refresh}
        lastCardRef={lastCard}
      >
        {workspace && controller ? (
          <>
            {views.map((selection) => {
              const key = selectionKey(message.id, selection);
              return (
                <div
                  key={`view:${selection.type}:${selection.id}`}
                  className="inline-item-slot"
                  hidden={activeKey !== key}
                  data-selection={key}
                >
                  <InlineItemReader
                    selection={selection}
                    collapseEditors={collapseEditors}
                    collapseVersion={collapseVersion}
                    onEdit={() => {
                      if (!openEdit(selection.type, selection.id)) reader?.activate(null);
                    }}
                    onDone={() => focusCards(root.current, lastCard.current)}
                  />
                </div>
              );
            })}
            {edits.map((selection) => {
              const key = selectionKey(message.id, selection);
              return (
                <div
                  key={`edit:${selection.type}:${selection.id}`}
                  className="inline-item-slot is-edit"
                  hidden={activeKey !== key}
                  data-selection={key}
                >
                  {liveItem(workspace, selection.type, selection.id) ? (
                    <ProposalEditor
                      selection={{ type: selection.type, id: selection.id }}
                      proposal={
                        selection.proposal ?? {
                          action: 'update',
                          entity: selection.type,
                          id: selection.id,
                          data: {},
                        }
                      }
                      workspace={workspace}
                      controller={controller}
                      draftKey={replyDraftKey(message, selection.type, selection.id)}
                      reopen={selection.reopen}
                      collapse={collapseEditors}
                      collapseVersion={collapseVersion}
                      onSaved={() => void saved(selection)}
                      onDismiss={() => {
                        setEdits((entries) => entries.filter((entry) => entry !== selection));
                        focusCards(root.current, lastCard.current);
                      }}
                    />
                  ) : (
                    <p className="inline-item-reader-missing" role="status">
                      {t(
                        'ai.itemUnavailable',
                        'This item is no longer available. Refresh the results.',
                      )}
                    </p>
                  )}
                </div>
              );
            })}
          </>
        ) : null}
      </MessageView>
    </div>
  );
}
