// The read-only view of one item, as a panel, or inline inside the assistant's reader.
import { Star } from 'lucide-react';
import { createContext, useContext, useId, useState, type ReactNode } from 'react';
import { MarkdownContent } from './markdown-content';
import { useLanguage } from '../i18n/language';
import { EditorActionButton } from '../kit/editor-footer';
import { StarToggle } from '../kit/kit-pieces';
import { ModalDialog } from '../kit/modal-dialog';
import { userMessage } from '../kit/user-message';

interface InlineDetails {
  onOpenDetails?: () => void;
}

const InlineDetailsContext = createContext<InlineDetails | null>(null);

/** Marks a subtree in which entity details render inline instead of in a panel. */
export function InlineDetailsProvider({
  onOpenDetails,
  children,
}: {
  onOpenDetails?: () => void;
  children?: ReactNode;
}) {
  return (
    <InlineDetailsContext.Provider value={{ onOpenDetails }}>
      {children}
    </InlineDetailsContext.Provider>
  );
}

export interface EntityDetailsProps {
  title: ReactNode;
  name: ReactNode;
  icon?: ReactNode;
  starred?: boolean;
  onStarChange?: (starred: boolean) => Promise<unknown> | unknown;
  headerActions?: ReactNode;
  bodyActions?: ReactNode;
  description?: string | null;
  children?: ReactNode;
  onClose: () => void;
  onEdit?: () => void;
  editLabel?: string;
  busy?: boolean;
  className?: string;
}

export function EntityDetails({
  title,
  name,
  icon,
  starred = false,
  onStarChange,
  headerActions,
  bodyActions,
  description,
  children,
  onClose,
  onEdit,
  editLabel,
  busy = false,
  className,
}: EntityDetailsProps) {
  const { t } = useLanguage();
  const inline = useContext(InlineDetailsContext);
  const [starBusy, setStarBusy] = useState(false);
  const [starError, setStarError] = useState('');
  const working = busy || starBusy;
  const nameId = useId();

  const changeStar = async (next: boolean) => {
    if (!onStarChange || starBusy) return;
    setStarBusy(true);
    setStarError('');
    try {
      await onStarChange(next);
    } catch (error) {
      setStarError(userMessage(error));
    } finally {
      setStarBusy(false);
    }
  };

  const header = (
    <>
      {headerActions}
      {onStarChange ? (
        <StarToggle value={starred} disabled={working} onChange={(next) => void changeStar(next)} />
      ) : starred ? (
        <span
          className="entity-details-starred"
          role="img"
          aria-label={t('tasks.starred', 'Starred')}
        >
          <Star aria-hidden="true" size={18} fill="currentColor" />
        </span>
      ) : null}
    </>
  );

  return (
    <ModalDialog
      isOpen
      onClose={onClose}
      size="xl"
      purpose={inline ? 'inline' : 'entity'}
      className={['entity-details', className].filter(Boolean).join(' ')}
      title={title}
      icon={icon}
      busy={working}
      headerActions={header}
      // A panel opens on the item's text, named by the item; inline, the conversation keeps the
      // focus where the person opened it.
      bodyLabelledBy={inline ? undefined : nameId}
      actions={
        <>
          <EditorActionButton action="close" onClick={onClose}>
            {t('common.close', 'Close')}
          </EditorActionButton>
          {onEdit ? (
            <EditorActionButton action="edit" disabled={working} onClick={onEdit}>
              {editLabel ?? t('common.edit', 'Edit')}
            </EditorActionButton>
          ) : null}
          {inline ? (
            <button
              type="button"
              className="secondary-button"
              onClick={() => inline.onOpenDetails?.()}
            >
              {t('ai.openDetails', 'Open details')}
            </button>
          ) : null}
        </>
      }
    >
      <h2 id={nameId} className="entity-detail-title">
        {name}
      </h2>
      {bodyActions ? (
        <fieldset className="entity-detail-actions" disabled={working}>
          {bodyActions}
        </fieldset>
      ) : null}
      {starError ? (
        <p role="alert" className="entity-detail-error">
          {starError}
        </p>
      ) : null}
      {children}
      {description ? (
        <section className="entity-detail-description">
          <h3>{t('tasks.description', 'Description')}</h3>
          <div tabIndex={inline ? 0 : undefined}>
            <MarkdownContent value={description} />
          </div>
        </section>
      ) : null}
    </ModalDialog>
  );
}
