// The panel host: docked entity editors at the right of the workspace, one open at a time, closed in order.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type HTMLAttributes,
  type ReactNode,
  type Ref,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import { useLanguage } from '../i18n/language';
import { firstFocusTarget } from './first-focus';
import { NativeDialog, type NativeDialogProps } from './native-dialog';
import {
  clampEntityPanelWidth,
  ENTITY_PANEL_WIDTH,
  PanelResizeHandle,
  PanelSizeError,
  usePanelWidth,
  type PanelWidth,
  type PanelWidthStorage,
} from './panel-width';

export type PanelPresentationMode = 'dock' | 'dialog';

interface PanelEntry {
  id: string;
  node: HTMLDialogElement;
  close: () => Promise<boolean>;
  docked: boolean;
}

interface PanelHostValue {
  presentation: PanelPresentationMode;
  responsive: boolean;
  hostElement: HTMLElement | null;
  setHostElement: (element: HTMLElement | null) => void;
  activeId: string | null;
  topDocked: boolean;
  join: (entry: PanelEntry) => void;
  leave: (id: string) => void;
  beforeOpen: (id: string, node: HTMLDialogElement | null) => Promise<boolean>;
  beforeNavigate: () => Promise<boolean>;
  panelWidth: PanelWidth;
}

const HostContext = createContext<PanelHostValue | null>(null);
const PresentationContext = createContext<PanelPresentationMode | null>(null);

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export interface PanelHostProviderProps {
  presentation: PanelPresentationMode;
  responsive?: boolean;
  storage?: PanelWidthStorage | null;
  children?: ReactNode;
}

export function PanelHostProvider({
  presentation,
  responsive = false,
  storage,
  children,
}: PanelHostProviderProps) {
  const [hostElement, setHostElement] = useState<HTMLElement | null>(null);
  const [stackView, setStackView] = useState<readonly PanelEntry[]>([]);
  const stack = useRef<PanelEntry[]>([]);
  const navigating = useRef(false);
  const negotiating = useRef<string | null>(null);
  const panelWidth = usePanelWidth({
    defaultWidth: ENTITY_PANEL_WIDTH.defaultWidth,
    clamp: clampEntityPanelWidth,
    storage,
    enabled: presentation === 'dock',
  });

  const publish = useCallback(() => setStackView([...stack.current]), []);

  const leave = useCallback(
    (id: string) => {
      if (negotiating.current === id) negotiating.current = null;
      const before = stack.current.length;
      stack.current = stack.current.filter((entry) => entry.id !== id);
      if (stack.current.length !== before) publish();
    },
    [publish],
  );

  const join = useCallback(
    (entry: PanelEntry) => {
      if (negotiating.current === entry.id) negotiating.current = null;
      stack.current = [...stack.current.filter((item) => item.id !== entry.id), entry];
      publish();
    },
    [publish],
  );

  // Asks every other open panel to close, newest first; the first refusal ends the negotiation.
  const beforeOpen = useCallback(async (id: string, node: HTMLDialogElement | null) => {
    if (navigating.current || negotiating.current !== null) return false;
    negotiating.current = id;
    try {
      const others = stack.current.filter((entry) => entry.id !== id).reverse();
      for (const other of others) {
        if (!(await other.close())) {
          negotiating.current = null;
          return false;
        }
      }
      const allowed = !!node?.isConnected && negotiating.current === id;
      if (!allowed) {
        if (negotiating.current === id) negotiating.current = null;
        return false;
      }
      // Opening normally follows at once and ends the negotiation; this covers an opening that
      // was no longer wanted by then.
      setTimeout(() => {
        if (negotiating.current === id) negotiating.current = null;
      }, 0);
      return true;
    } catch {
      if (negotiating.current === id) negotiating.current = null;
      return false;
    }
  }, []);

  const beforeNavigate = useCallback(async () => {
    if (navigating.current || negotiating.current !== null) return false;
    navigating.current = true;
    try {
      for (const entry of [...stack.current].reverse()) {
        if (!(await entry.close())) return false;
      }
      return true;
    } catch {
      return false;
    } finally {
      navigating.current = false;
    }
  }, []);

  useEffect(() => {
    const parent = hostElement?.parentElement;
    if (!parent) return;
    parent.style.setProperty('--entity-panel-width', `${panelWidth.width}vw`);
  }, [hostElement, panelWidth.width]);

  const top = stackView.at(-1) ?? null;
  const value = useMemo<PanelHostValue>(
    () => ({
      presentation,
      responsive,
      hostElement,
      setHostElement,
      activeId: top?.id ?? null,
      topDocked: !!top?.docked,
      join,
      leave,
      beforeOpen,
      beforeNavigate,
      panelWidth,
    }),
    [
      presentation,
      responsive,
      hostElement,
      top,
      join,
      leave,
      beforeOpen,
      beforeNavigate,
      panelWidth,
    ],
  );
  return <HostContext.Provider value={value}>{children}</HostContext.Provider>;
}

/** Gives a subtree a dialog-presentation host unless one already exists above it. */
export function PanelHostBoundary({ children }: { children?: ReactNode }) {
  const host = useContext(HostContext);
  if (host) return <>{children}</>;
  return <PanelHostProvider presentation="dialog">{children}</PanelHostProvider>;
}

export function PanelPresentation({
  presentation,
  children,
}: {
  presentation: PanelPresentationMode;
  children?: ReactNode;
}) {
  return (
    <PresentationContext.Provider value={presentation}>{children}</PresentationContext.Provider>
  );
}

export function usePanelPresentation(): PanelPresentationMode {
  const override = useContext(PresentationContext);
  const host = useContext(HostContext);
  return override ?? host?.presentation ?? 'dialog';
}

/** The host's navigation check: every open panel is asked to close, newest first. */
export function useBeforeNavigate(force = false): (() => Promise<boolean>) | undefined {
  const host = useContext(HostContext);
  if (!host || (host.presentation !== 'dock' && !force)) return undefined;
  return host.beforeNavigate;
}

export interface RightPanelProps extends HTMLAttributes<HTMLDivElement> {
  open: boolean;
  ref?: Ref<HTMLDivElement>;
}

export function RightPanel({ open, className, ...rest }: RightPanelProps) {
  return (
    <div
      {...rest}
      className={['right-panel', className].filter(Boolean).join(' ')}
      data-panel-open={open ? 'true' : 'false'}
    />
  );
}

export function PanelHost() {
  const host = useContext(HostContext);
  const { t } = useLanguage();
  const controlsId = useId();
  if (!host || host.presentation !== 'dock') return null;
  const { panelWidth, topDocked, hostElement, setHostElement } = host;
  return (
    <RightPanel
      ref={setHostElement}
      id={controlsId}
      className="entity-panel-host"
      open={topDocked}
      inert={!topDocked}
    >
      <PanelResizeHandle
        panel={hostElement}
        controlsId={controlsId}
        label={t('panels.resize', 'Resize editor panel')}
        helpText={t(
          'panels.resizeHelp',
          'Drag or use arrow keys to resize. Double-click to reset.',
        )}
        width={panelWidth.width}
        min={ENTITY_PANEL_WIDTH.min}
        max={ENTITY_PANEL_WIDTH.max}
        defaultWidth={ENTITY_PANEL_WIDTH.defaultWidth}
        step={ENTITY_PANEL_WIDTH.step}
        unitLabel="%"
        onResize={panelWidth.resize}
        onCommit={panelWidth.commitWidth}
        measureDragWidth={(pixels) => (pixels / window.innerWidth) * 100}
      />
      {panelWidth.saveError ? (
        <PanelSizeError
          message={t('panels.saveFailed', "Couldn't save panel size. Resize it again to retry.")}
        />
      ) : null}
    </RightPanel>
  );
}

type CloseGuard = () => Promise<boolean> | boolean;
const closeGuards = new WeakMap<Element, CloseGuard>();

/** Registers `guard` as the close guard of the entity panel around `ref`, while mounted. */
export function usePanelCloseGuard(ref: RefObject<Element | null>, guard: CloseGuard) {
  const latest = useRef(guard);
  const registered = useRef<{ panel: Element; guard: CloseGuard } | null>(null);
  useLayoutEffect(() => {
    latest.current = guard;
  });
  // Checked after every render: a docked panel's content appears only once the host exists.
  useEffect(() => {
    const panel = ref.current?.closest('dialog.entity-panel') ?? null;
    if (registered.current?.panel === panel) return;
    if (
      registered.current &&
      closeGuards.get(registered.current.panel) === registered.current.guard
    ) {
      closeGuards.delete(registered.current.panel);
    }
    registered.current = null;
    if (!panel) return;
    const entry: CloseGuard = () => latest.current();
    closeGuards.set(panel, entry);
    registered.current = { panel, guard: entry };
  });
  useEffect(
    () => () => {
      const current = registered.current;
      if (current && closeGuards.get(current.panel) === current.guard)
        closeGuards.delete(current.panel);
      registered.current = null;
    },
    [],
  );
}

const NARROW_QUERY = '(max-width: 900px)';

function useNarrowViewport(enabled: boolean): boolean {
  const subscribe = useCallback(
    (notify: () => void) => {
      if (!enabled || typeof window.matchMedia !== 'function') return () => {};
      const query = window.matchMedia(NARROW_QUERY);
      query.addEventListener('change', notify);
      return () => query.removeEventListener('change', notify);
    },
    [enabled],
  );
  return useSyncExternalStore(subscribe, () =>
    enabled && typeof window.matchMedia === 'function'
      ? window.matchMedia(NARROW_QUERY).matches
      : false,
  );
}

export interface EntityPanelProps extends Omit<NativeDialogProps, 'onRequestClose' | 'modal'> {
  className?: string;
  panelSize?: 'standard' | 'wide';
  /** Answering false keeps the panel open; any other answer lets it close. */
  onRequestClose?: () => unknown;
}

export function EntityPanel({
  className,
  panelSize = 'standard',
  ref,
  busy = false,
  onRequestClose,
  onOpenChange,
  beforeOpen,
  ...rest
}: EntityPanelProps) {
  const host = useContext(HostContext);
  const presentation = usePanelPresentation();
  const id = useId();
  const node = useRef<HTMLDialogElement | null>(null);
  const [shown, setShown] = useState(false);
  const docked = !!host && presentation === 'dock';
  const narrow = useNarrowViewport(docked && !!host?.responsive);
  const modal = !docked || narrow;
  const active = !host || host.activeId === null || host.activeId === id;

  const latest = useRef({ busy, onRequestClose, onOpenChange, beforeOpen, host, docked });
  useLayoutEffect(() => {
    latest.current = { busy, onRequestClose, onOpenChange, beforeOpen, host, docked };
  });

  const requestClose = useCallback(async (): Promise<boolean> => {
    const element = node.current;
    if (!element || !element.open) return true;
    if (latest.current.busy) return false;
    const guard = closeGuards.get(element);
    if (guard) {
      if (!(await guard())) return false;
    } else if (latest.current.onRequestClose) {
      if ((await latest.current.onRequestClose()) === false) return false;
    }
    if (element.open) element.close();
    await nextTurn();
    return !element.open || !element.isConnected;
  }, []);

  const handleOpenChange = useCallback(
    (open: boolean) => {
      const current = latest.current;
      setShown(open);
      if (current.host && node.current) {
        if (open) {
          current.host.join({
            id,
            node: node.current,
            close: requestClose,
            docked: current.docked,
          });
        } else current.host.leave(id);
      }
      current.onOpenChange?.(open);
    },
    [id, requestClose],
  );

  const negotiate = useCallback(async () => {
    const current = latest.current;
    if (current.host && !(await current.host.beforeOpen(id, node.current))) return false;
    return current.beforeOpen ? current.beforeOpen() : true;
  }, [id]);

  // A panel that goes away leaves the stack even though its dialog reports nothing any more.
  const leave = host?.leave;
  useEffect(() => () => leave?.(id), [leave, id]);

  // The panel that becomes active takes the focus, once it can be seen, unless it already has it.
  useEffect(() => {
    const element = node.current;
    if (!shown || !active || !element || element.contains(document.activeElement)) return;
    let frame = 0;
    let tries = 0;
    const attempt = () => {
      const visible = element.checkVisibility ? element.checkVisibility() : true;
      if (!visible && tries++ < 30) {
        frame = requestAnimationFrame(attempt);
        return;
      }
      if (element.contains(document.activeElement)) return;
      firstFocusTarget(element)?.focus({ preventScroll: true });
    };
    frame = requestAnimationFrame(attempt);
    return () => cancelAnimationFrame(frame);
  }, [shown, active]);

  const setRefs = useCallback(
    (element: HTMLDialogElement | null) => {
      node.current = element;
      if (typeof ref === 'function') ref(element);
      else if (ref) (ref as { current: HTMLDialogElement | null }).current = element;
    },
    [ref],
  );

  const dialog = (
    <NativeDialog
      {...rest}
      ref={setRefs}
      className={['entity-panel', className].filter(Boolean).join(' ')}
      data-presentation={presentation}
      data-panel-size={panelSize}
      data-panel-active={active ? 'true' : 'false'}
      modal={modal}
      busy={busy}
      // Escape and the backdrop go through the same close request as the host, guard included.
      onRequestClose={() => void requestClose()}
      onOpenChange={handleOpenChange}
      beforeOpen={negotiate}
    />
  );
  if (docked) return host.hostElement ? createPortal(dialog, host.hostElement) : null;
  return dialog;
}
