// Deleting an item from the assistant's results: the delete button on a row, and the confirmation
// that keeps one operation id for every retry and shows the last failure.
import { Trash2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import type { CardContext } from './card-context';
import type { ResultItem } from './result-items';
import './action-cards.css';

interface PendingDelete {
  item: ResultItem;
  operationId: string;
  error: string | null;
  running: boolean;
}

/**
 * A delete confirmation: the operation id is made when the dialog opens and kept for every retry,
 * so a retried deletion that already happened on the other side is recognised as the same one.
 */
export function useDeleteConfirmation(
  onDeleteItem: CardContext['onDeleteItem'],
  newOperationId: () => string,
  fallback: string,
) {
  const [pending, setPending] = useState<PendingDelete | null>(null);
  const busy = useRef(false);
  const open = (item: ResultItem) =>
    setPending({ item, operationId: newOperationId(), error: null, running: false });
  const cancel = () => {
    if (!busy.current) setPending(null);
  };
  const confirm = async () => {
    if (!pending || !onDeleteItem || busy.current) return;
    busy.current = true;
    setPending({ ...pending, error: null, running: true });
    try {
      await onDeleteItem(pending.item, pending.operationId);
      setPending(null);
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : fallback;
      setPending({ ...pending, error: message, running: false });
    } finally {
      busy.current = false;
    }
  };
  return { pending, open, cancel, confirm: () => void confirm() };
}

/**
 * The confirmation of a deletion from results while one is pending; it names the item (or
 * `itemTitle`) and shows the last failure.
 */
export function DeleteDialog({
  deletion,
  title,
  itemTitle,
  labels,
}: {
  deletion: ReturnType<typeof useDeleteConfirmation>;
  title: string;
  itemTitle?: string;
  labels?: { confirm: string; cancel: string };
}) {
  const { pending } = deletion;
  if (!pending) return null;
  return (
    <ConfirmDialog
      isOpen
      title={title}
      message={<DeleteMessage title={itemTitle ?? pending.item.title} error={pending.error} />}
      confirmLabel={labels?.confirm}
      cancelLabel={labels?.cancel}
      loading={pending.running}
      onConfirm={deletion.confirm}
      onCancel={deletion.cancel}
    />
  );
}

function DeleteMessage({ title, error }: { title: string; error: string | null }) {
  return (
    <>
      <span className="result-delete-title">{title}</span>
      {error ? (
        <span className="result-delete-error" role="alert">
          {error}
        </span>
      ) : null}
    </>
  );
}

export function DeleteButton({ title, onClick }: { title: string; onClick: () => void }) {
  const { t } = useLanguage();
  const label = `${t('common.delete', 'Delete')}: ${title}`;
  return (
    <button
      type="button"
      className="result-card-icon-button is-danger"
      aria-label={label}
      title={label}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      <Trash2 size={14} aria-hidden="true" />
    </button>
  );
}
