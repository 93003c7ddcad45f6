// The action row at the foot of dialogs and editors, its buttons, and the status slot for counters.
import { Pencil, Save, X } from 'lucide-react';
import {
  createContext,
  useCallback,
  useContext,
  useMemo,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type ReactNode,
} from 'react';
import { AFTER_TYPING } from './keystroke-order';

export interface EditorFooterStatus {
  target: HTMLElement | null;
  register: (element: HTMLElement | null) => () => void;
}

const StatusContext = createContext<EditorFooterStatus | null>(null);

export function EditorFooterStatusProvider({ children }: { children?: ReactNode }) {
  const [target, setTarget] = useState<HTMLElement | null>(null);
  const holder = useRef<HTMLElement | null>(null);
  const register = useCallback((element: HTMLElement | null) => {
    // The first footer to register keeps the slot until it goes away.
    if (!element || holder.current) return () => {};
    holder.current = element;
    setTarget(element);
    return () => {
      if (holder.current !== element) return;
      holder.current = null;
      setTarget(null);
    };
  }, []);
  const value = useMemo(() => ({ target, register }), [target, register]);
  return <StatusContext.Provider value={value}>{children}</StatusContext.Provider>;
}

export function useEditorFooterStatus(): EditorFooterStatus | null {
  return useContext(StatusContext);
}

function StatusSlot({ register }: { register: EditorFooterStatus['register'] }) {
  // A stable ref callback registers once on mount and unregisters (through its cleanup) on unmount.
  const attach = useCallback((element: HTMLSpanElement | null) => register(element), [register]);
  return <span ref={attach} className="editor-footer-status" />;
}

export interface EditorFooterProps {
  children?: ReactNode;
  className?: string;
  statusSlot?: boolean;
}

export function EditorFooter({
  children,
  className = 'dialog-actions',
  statusSlot = true,
}: EditorFooterProps) {
  const status = useEditorFooterStatus();
  return (
    <div className={`editor-footer ${className}`.trim()}>
      {status && statusSlot ? <StatusSlot register={status.register} /> : null}
      {children}
    </div>
  );
}

export type EditorAction = 'save' | 'edit' | 'cancel' | 'close';

export interface EditorActionButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  action: EditorAction;
}

const ACTION_ICONS = { save: Save, edit: Pencil, cancel: X, close: X } as const;

export function EditorActionButton({
  action,
  children,
  className,
  type = 'button',
  ...rest
}: EditorActionButtonProps) {
  const Icon = ACTION_ICONS[action];
  const look =
    className ?? (action === 'save' || action === 'edit' ? 'primary-button' : 'secondary-button');
  return (
    // A save or a close acts on what was typed just before the click, so it waits for it.
    <button
      type={type}
      className={`editor-action-button ${look}`}
      {...{ [AFTER_TYPING]: '' }}
      {...rest}
    >
      <Icon aria-hidden="true" size={16} />
      {children}
    </button>
  );
}
