// The page's item reader: one item opened in place per conversation, and the page-level dialog
// that a reader's "Open details" raises, behind the check for unsaved editors.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { useLanguage } from '../../i18n/language';
import { PanelHostBoundary, PanelPresentation, useBeforeNavigate } from '../../kit/panel-host';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { ItemReader, liveItem, type ReaderSelection } from './item-reader';
import { ItemViewsProvider, useItemViews, type ItemViews } from './item-views';
import './reader.css';

export interface OpenOutcome {
  ok: boolean;
  error?: string;
}

export interface InlineReaderValue {
  workspace: ReadyWorkspace | null;
  controller: WorkspaceController | null;
  /** The one selection shown in place under this provider, by its key. */
  activeKey: string | null;
  activate: (key: string | null) => void;
  nextActivation: () => number;
  /** Shows the item in the page-level dialog; `editInline` is the opening message's edit. */
  openItem: (selection: ReaderSelection, editInline?: () => boolean) => Promise<OpenOutcome>;
}

const InlineReaderContext = createContext<InlineReaderValue | null>(null);

export function useInlineReader(): InlineReaderValue | null {
  return useContext(InlineReaderContext);
}

/** The active selection key: message, mode, type, id and activation joined by colons. */
export function selectionKey(
  messageId: string,
  selection: ReaderSelection & { activation: number },
): string {
  return [messageId, selection.mode, selection.type, selection.id, selection.activation].join(':');
}

export interface InlineReaderProviderProps {
  workspace: ReadyWorkspace | null;
  controller: WorkspaceController | null;
  /** The per-type readers and editors; without them an enclosing provider's are used. */
  views?: ItemViews;
  children?: ReactNode;
}

interface Shown {
  selection: ReaderSelection;
  editInline?: () => boolean;
  serial: number;
}

function ReaderHost({ workspace, controller, children }: Omit<InlineReaderProviderProps, 'views'>) {
  const { t } = useLanguage();
  const beforeNavigate = useBeforeNavigate(true);
  const [activeKey, setActiveKey] = useState<string | null>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const [editError, setEditError] = useState<string | null>(null);
  const activation = useRef(0);
  const opening = useRef(false);
  const shownRef = useRef<Shown | null>(null);
  const latest = useRef({ workspace, beforeNavigate });
  useEffect(() => {
    latest.current = { workspace, beforeNavigate };
  });

  const show = useCallback((next: Shown | null) => {
    shownRef.current = next;
    setShown(next);
    setEditError(null);
  }, []);

  const openItem = useCallback(
    async (selection: ReaderSelection, editInline?: () => boolean): Promise<OpenOutcome> => {
      if (!liveItem(latest.current.workspace, selection.type, selection.id))
        return {
          ok: false,
          error: t('ai.itemUnavailable', 'This item is no longer available. Refresh the results.'),
        };
      const current = shownRef.current?.selection;
      if (current && current.type === selection.type && current.id === selection.id)
        return { ok: true };
      if (opening.current) return { ok: false };
      opening.current = true;
      try {
        const guard = latest.current.beforeNavigate;
        if (guard && !(await guard())) return { ok: false };
      } catch {
        return { ok: false };
      } finally {
        opening.current = false;
      }
      activation.current += 1;
      show({ selection: { ...selection, mode: 'view' }, editInline, serial: activation.current });
      return { ok: true };
    },
    [show, t],
  );

  // The dialog goes with its item.
  const shownMissing = !!shown && !liveItem(workspace, shown.selection.type, shown.selection.id);
  useEffect(() => {
    // Closing follows the workspace: there is nothing left to show.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (shownMissing) show(null);
  }, [shownMissing, show]);

  const value = useMemo<InlineReaderValue>(
    () => ({
      workspace,
      controller,
      activeKey,
      activate: setActiveKey,
      nextActivation: () => {
        activation.current += 1;
        return activation.current;
      },
      openItem,
    }),
    [workspace, controller, activeKey, openItem],
  );

  const close = () => show(null);
  const edit = () => {
    const opened = shown?.editInline?.() ?? false;
    if (opened) show(null);
    else
      setEditError(
        t('ai.editOriginUnavailable', 'Reopen this item from the current conversation to edit it.'),
      );
  };

  return (
    <InlineReaderContext.Provider value={value}>
      {children}
      {shown && workspace && controller && !shownMissing ? (
        <PanelPresentation presentation="dialog">
          <div className="item-reader-dialog" data-item-type={shown.selection.type}>
            <ItemReader
              key={shown.serial}
              selection={shown.selection}
              workspace={workspace}
              controller={controller}
              onClose={close}
              onEdit={edit}
            />
            {editError ? (
              <div className="item-reader-dialog-error" role="alert">
                <span>{editError}</span>
                <button type="button" className="secondary-button" onClick={close}>
                  {t('common.close', 'Close')}
                </button>
              </div>
            ) : null}
          </div>
        </PanelPresentation>
      ) : null}
    </InlineReaderContext.Provider>
  );
}

/** Once per screen; a nested one passes through to the outer one. */
export function InlineReaderProvider({ views, children, ...rest }: InlineReaderProviderProps) {
  const outer = useContext(InlineReaderContext);
  const outerViews = useItemViews();
  if (outer) return <>{children}</>;
  const host = (
    <PanelHostBoundary>
      <ReaderHost {...rest}>{children}</ReaderHost>
    </PanelHostBoundary>
  );
  return views && views !== outerViews ? (
    <ItemViewsProvider views={views}>{host}</ItemViewsProvider>
  ) : (
    host
  );
}
