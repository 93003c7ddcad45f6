// The dialog header and the modal dialog that every screen uses, as a dialog, a panel or inline.
import { X } from 'lucide-react';
import { useId, type CSSProperties, type ReactNode, type Ref } from 'react';
import { useLanguage } from '../i18n/language';
import { EditorFooter } from './editor-footer';
import { NativeDialog } from './native-dialog';
import { EntityPanel } from './panel-host';
import { AFTER_TYPING } from './keystroke-order';

export interface DialogHeaderProps {
  titleId?: string;
  title?: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  actions?: ReactNode;
  busy?: boolean;
  onClose?: () => void;
}

export function DialogHeader({
  titleId,
  title,
  description,
  icon,
  actions,
  busy,
  onClose,
}: DialogHeaderProps) {
  const { t } = useLanguage();
  return (
    <header className="dialog-header">
      {icon ? (
        <span className="dialog-header-icon" aria-hidden="true">
          {icon}
        </span>
      ) : null}
      <div className="dialog-header-text">
        <h2 id={titleId} className="dialog-title">
          {title}
        </h2>
        {description ? <p className="dialog-description">{description}</p> : null}
      </div>
      {actions ? <div className="dialog-header-actions">{actions}</div> : null}
      {onClose ? (
        <button
          type="button"
          className="icon-button dialog-close"
          aria-label={t('common.close', 'Close')}
          disabled={busy}
          {...{ [AFTER_TYPING]: '' }}
          onClick={onClose}
        >
          <X aria-hidden="true" size={18} />
        </button>
      ) : null}
    </header>
  );
}

export type ModalDialogSize = 'sm' | 'md' | 'lg' | 'xl' | 'wide';

export const MODAL_DIALOG_WIDTHS: Readonly<Record<ModalDialogSize, string>> = {
  sm: '24rem',
  md: '32rem',
  lg: '42rem',
  xl: '56rem',
  wide: '90vw',
};

export interface ModalDialogProps {
  dialogRef?: Ref<HTMLDialogElement>;
  isOpen: boolean;
  onClose: () => void;
  title?: ReactNode;
  ariaLabel?: string;
  description?: ReactNode;
  icon?: ReactNode;
  size?: ModalDialogSize;
  actions?: ReactNode;
  footerContent?: ReactNode;
  headerActions?: ReactNode;
  children?: ReactNode;
  className?: string;
  closeOnBackdropClick?: boolean;
  busy?: boolean;
  purpose?: 'dialog' | 'entity' | 'inline';
  /**
   * Makes the body a region named by this element, which takes the first focus: a reader opens
   * on its text, where the arrows scroll it, not on its header's buttons.
   */
  bodyLabelledBy?: string;
}

// React's autoFocus writes no attribute, and the platform's dialog and the panel look for one.
const asksForFocus = (element: HTMLElement | null) => element?.setAttribute('autofocus', '');

export function ModalDialog({
  dialogRef,
  isOpen,
  onClose,
  title,
  ariaLabel,
  description,
  icon,
  size = 'md',
  actions,
  footerContent,
  headerActions,
  children,
  className,
  closeOnBackdropClick = true,
  busy = false,
  purpose = 'dialog',
  bodyLabelledBy,
}: ModalDialogProps) {
  const titleId = useId();
  const named = title ? { 'aria-labelledby': titleId } : { 'aria-label': ariaLabel };
  const style = { '--modal-dialog-width': MODAL_DIALOG_WIDTHS[size] } as CSSProperties;
  const surface = (
    <div className={`modal-dialog-surface modal-dialog-${size}`} style={style}>
      <DialogHeader
        titleId={titleId}
        title={title}
        description={description}
        icon={icon}
        actions={headerActions}
        busy={busy}
        onClose={onClose}
      />
      <div
        className="modal-dialog-body talvor-scroll"
        {...(bodyLabelledBy
          ? { role: 'region', tabIndex: 0, 'aria-labelledby': bodyLabelledBy, ref: asksForFocus }
          : {})}
      >
        {children}
      </div>
      {footerContent}
      {actions ? <EditorFooter statusSlot={purpose === 'inline'}>{actions}</EditorFooter> : null}
    </div>
  );
  const classes = ['modal-dialog', className].filter(Boolean).join(' ');

  if (purpose === 'inline') {
    if (!isOpen) return null;
    return (
      <section className={`${classes} modal-dialog-inline`} {...named}>
        {surface}
      </section>
    );
  }
  if (purpose === 'entity') {
    return (
      <EntityPanel
        ref={dialogRef}
        className={classes}
        isOpen={isOpen}
        busy={busy}
        panelSize={size === 'xl' || size === 'wide' ? 'wide' : 'standard'}
        closeOnBackdropClick={closeOnBackdropClick}
        onRequestClose={onClose}
        onOpenRejected={onClose}
        {...named}
      >
        {surface}
      </EntityPanel>
    );
  }
  return (
    <NativeDialog
      ref={dialogRef}
      className={classes}
      isOpen={isOpen}
      busy={busy}
      closeOnBackdropClick={closeOnBackdropClick}
      onRequestClose={onClose}
      {...named}
    >
      {surface}
    </NativeDialog>
  );
}
