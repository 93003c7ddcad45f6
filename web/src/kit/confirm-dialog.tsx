// The confirmation dialog and the provider that lets any screen ask for a yes or no.
import { AlertCircle, AlertTriangle, Info, LoaderCircle, Check, Trash2 } from 'lucide-react';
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
import { useLanguage } from '../i18n/language';
import { ModalDialog } from './modal-dialog';

export type ConfirmVariant = 'danger' | 'warning' | (string & {});

export interface ConfirmDialogProps {
  isOpen: boolean;
  title: ReactNode;
  message: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  variant?: ConfirmVariant;
  loading?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

function VariantIcon({ variant }: { variant: ConfirmVariant }) {
  if (variant === 'danger') return <AlertTriangle className="text-red-600" size={20} />;
  if (variant === 'warning') return <AlertCircle className="text-amber-500" size={20} />;
  return <Info className="text-indigo-600" size={20} />;
}

export function ConfirmDialog({
  isOpen,
  title,
  message,
  confirmLabel,
  cancelLabel,
  variant = 'danger',
  loading = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const { t } = useLanguage();
  const cancelButton = useRef<HTMLButtonElement>(null);
  const danger = variant === 'danger';

  useEffect(() => {
    if (isOpen) cancelButton.current?.focus();
  }, [isOpen]);

  const ConfirmIcon = loading ? LoaderCircle : danger ? Trash2 : Check;
  return (
    <ModalDialog
      isOpen={isOpen}
      onClose={() => {
        if (!loading) onCancel();
      }}
      size="sm"
      className={`confirm-dialog confirm-dialog-${danger ? 'danger' : variant === 'warning' ? 'warning' : 'info'}`}
      title={title}
      icon={<VariantIcon variant={variant} />}
      busy={loading}
      actions={
        <>
          <button
            ref={cancelButton}
            type="button"
            className="secondary-button"
            disabled={loading}
            onClick={onCancel}
          >
            {cancelLabel ?? t('common.cancel', 'Cancel')}
          </button>
          <button
            type="button"
            className={danger ? 'destructive-button' : 'primary-button'}
            disabled={loading}
            onClick={onConfirm}
          >
            <ConfirmIcon
              aria-hidden="true"
              size={16}
              className={loading ? 'animate-spin' : undefined}
            />
            {confirmLabel ??
              (danger ? t('common.delete', 'Delete') : t('common.confirm', 'Confirm'))}
          </button>
        </>
      }
    >
      <p className="confirm-dialog-message">{message}</p>
    </ModalDialog>
  );
}

export type ConfirmationRequest =
  string | { title?: string; message: ReactNode; variant?: ConfirmVariant };

export type Confirm = (request: ConfirmationRequest) => Promise<boolean>;

const ConfirmationContext = createContext<Confirm | null>(null);

interface Waiting {
  title?: string;
  message: ReactNode;
  variant: ConfirmVariant;
  resolve: (answer: boolean) => void;
}

export function ConfirmationProvider({ children }: { children?: ReactNode }) {
  const { t } = useLanguage();
  const [waiting, setWaiting] = useState<Waiting | null>(null);
  const current = useRef<Waiting | null>(null);

  const confirm = useCallback<Confirm>((request) => {
    // One question at a time: a second one while the first waits is answered no at once.
    if (current.current) return Promise.resolve(false);
    const { title, message, variant } =
      typeof request === 'string'
        ? { title: undefined, message: request, variant: undefined }
        : request;
    return new Promise<boolean>((resolve) => {
      const entry: Waiting = { title, message, variant: variant ?? 'danger', resolve };
      current.current = entry;
      setWaiting(entry);
    });
  }, []);

  const answer = useCallback((value: boolean) => {
    const entry = current.current;
    current.current = null;
    setWaiting(null);
    entry?.resolve(value);
  }, []);

  useEffect(
    () => () => {
      const entry = current.current;
      current.current = null;
      entry?.resolve(false);
    },
    [],
  );

  const value = useMemo(() => confirm, [confirm]);
  return (
    <ConfirmationContext.Provider value={value}>
      {children}
      <ConfirmDialog
        isOpen={waiting !== null}
        title={waiting?.title ?? t('common.confirm', 'Confirm')}
        message={waiting?.message}
        variant={waiting?.variant ?? 'danger'}
        onConfirm={() => answer(true)}
        onCancel={() => answer(false)}
      />
    </ConfirmationContext.Provider>
  );
}

export function useConfirmation(): Confirm {
  const confirm = useContext(ConfirmationContext);
  if (!confirm) throw new Error('ConfirmationProvider is required.');
  return confirm;
}
