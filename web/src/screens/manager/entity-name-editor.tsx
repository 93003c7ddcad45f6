// The create and rename form of lists, tags and categories, inline in the manager or as a dialog.
import { Folder, Tag } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { v7 } from 'uuid';
import { useLanguage } from '../../i18n/language';
import { EditorActionButton, EditorFooter } from '../../kit/editor-footer';
import type { EntityManagerKind } from '../../kit/entity-manager-context';
import { ModalDialog } from '../../kit/modal-dialog';
import { userMessage } from '../../kit/user-message';
import { LIST_COLORS, type Command, type ListColor } from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';
import './entity-manager.css';

/** A list, tag or category as the manager and the name editor see it. */
export interface ManagedEntity {
  id: string;
  name: string;
  revision: number;
  deletedAt: string | null;
  color?: ListColor;
  archivedAt?: string | null;
}

export const NAME_LIMITS: Readonly<Record<EntityManagerKind, number>> = {
  list: 200,
  tag: 100,
  noteGroup: 200,
  documentGroup: 200,
  reminderGroup: 200,
};

const COLOR_NAMES: Readonly<Record<NonNullable<ListColor> | 'none', string>> = {
  none: 'Default',
  slate: 'Slate',
  rose: 'Rose',
  orange: 'Orange',
  amber: 'Amber',
  lime: 'Lime',
  green: 'Green',
  teal: 'Teal',
  sky: 'Sky',
  indigo: 'Indigo',
  violet: 'Violet',
};

const COLOR_CHOICES: readonly ListColor[] = [null, ...LIST_COLORS];

function renameCommand(kind: EntityManagerKind, id: string, name: string, color: ListColor) {
  switch (kind) {
    case 'list':
      return { type: 'list.patch', id, patch: { name, color } } satisfies Command;
    case 'tag':
      return { type: 'tag.patch', id, name } satisfies Command;
    case 'noteGroup':
      return { type: 'noteGroup.patch', id, name } satisfies Command;
    case 'documentGroup':
      return { type: 'documentGroup.patch', id, name } satisfies Command;
    case 'reminderGroup':
      return { type: 'reminderGroup.patch', id, name } satisfies Command;
  }
}

function createCommand(kind: EntityManagerKind, id: string, name: string, color: ListColor) {
  switch (kind) {
    case 'list':
      return { type: 'list.create', id, name, color } satisfies Command;
    case 'tag':
      return { type: 'tag.create', id, name } satisfies Command;
    case 'noteGroup':
      return { type: 'noteGroup.create', id, name } satisfies Command;
    case 'documentGroup':
      return { type: 'documentGroup.create', id, name } satisfies Command;
    case 'reminderGroup':
      return { type: 'reminderGroup.create', id, name } satisfies Command;
  }
}

export interface EntityNameEditorProps {
  /** The entity to rename; none to create one. */
  list?: ManagedEntity | null;
  controller: WorkspaceController;
  onClose: () => void;
  inline?: boolean;
  layout?: 'inline' | 'stack';
  onBusyChange?: (busy: boolean) => void;
  entity?: EntityManagerKind;
  formId?: string;
  externalActions?: boolean;
}

export function EntityNameEditor({
  list = null,
  controller,
  onClose,
  inline = false,
  layout = 'inline',
  onBusyChange,
  entity: kind = 'list',
  formId,
  externalActions = false,
}: EntityNameEditorProps) {
  const { t } = useLanguage();
  const ownFormId = useId();
  const form = formId ?? ownFormId;
  const colorGroup = useId();
  const fieldId = useId();
  const [name, setName] = useState(list?.name ?? '');
  const [color, setColor] = useState<ListColor>(kind === 'list' ? (list?.color ?? null) : null);
  const [error, setError] = useState('');
  const [busy, setBusyState] = useState(false);
  // The revision the user saw when the editor opened is the one a rename is made against.
  const [baseRevision] = useState(list?.revision ?? 0);
  const savingRef = useRef(false);
  // A new entity keeps the id of its first attempt, so a retry cannot create a second one.
  const newEntityId = useRef<string | null>(null);
  const operationIds = useRef(new Map<string, string>());
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (inline) input.current?.focus({ preventScroll: true });
  }, [inline]);

  const setBusy = (value: boolean) => {
    savingRef.current = value;
    setBusyState(value);
    onBusyChange?.(value);
  };

  const renaming = list !== null;
  const heading = renaming
    ? kind === 'tag'
      ? t('notes.editTag', 'Edit tag')
      : kind === 'list'
        ? t('lists.renameList', 'Rename list')
        : t('notes.editGroup', 'Edit category')
    : kind === 'tag'
      ? t('tasks.createTag', 'Create tag')
      : kind === 'list'
        ? t('lists.createList', 'Create new list')
        : t('notes.newGroup', 'New category');
  const fieldLabel =
    kind === 'tag'
      ? t('notes.tagName', 'Tag name')
      : kind === 'list'
        ? t('lists.listName', 'List name')
        : t('notes.groupName', 'Category name');
  const limit = NAME_LIMITS[kind];
  const saveFailed = t('validation.saveFailed', 'Could not save. Retry.');

  const save = async () => {
    if (savingRef.current) return;
    const trimmed = name.trim();
    if (trimmed.length < 1 || trimmed.length > limit) {
      setError(
        kind === 'list'
          ? t('validation.listNameRequired', 'Enter a list name between 1 and 200 characters.')
          : t('notes.nameRequired', 'Enter a valid name.'),
      );
      return;
    }
    setBusy(true);
    setError('');
    try {
      if (!renaming && newEntityId.current === null && controller.newId) {
        newEntityId.current = controller.newId();
      }
      const id = renaming ? list.id : newEntityId.current;
      if (!controller.command || !id) throw new Error('SAVE_UNAVAILABLE');
      const chosenColor = kind === 'list' ? color : null;
      const key = JSON.stringify([trimmed, chosenColor]);
      let operationId = operationIds.current.get(key);
      if (!operationId) {
        operationId = v7();
        operationIds.current.set(key, operationId);
      }
      const command = renaming
        ? renameCommand(kind, id, trimmed, chosenColor)
        : createCommand(kind, id, trimmed, chosenColor);
      await controller.command(command, operationId, renaming ? { [id]: baseRevision } : undefined);
      setBusy(false);
      onClose();
    } catch (failure) {
      setError(userMessage(failure, saveFailed));
      setBusy(false);
    }
  };

  const submitLabel = busy
    ? t('common.saving', 'Saving...')
    : layout === 'stack' && !renaming
      ? t('common.create', 'Create')
      : t('common.save', 'Save');

  const buttons = (
    <>
      <EditorActionButton action="cancel" disabled={busy} onClick={onClose}>
        {t('common.cancel', 'Cancel')}
      </EditorActionButton>
      <EditorActionButton action="save" type="submit" form={form} disabled={busy}>
        {submitLabel}
      </EditorActionButton>
    </>
  );

  const body = (
    <form
      id={form}
      className={`entity-name-form entity-name-form-${layout}`}
      aria-label={heading}
      aria-busy={busy || undefined}
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <div className="entity-name-field">
        {layout === 'inline' ? null : (
          <label htmlFor={fieldId} className="entity-name-label">
            {fieldLabel}
          </label>
        )}
        <input
          ref={input}
          id={fieldId}
          name="name"
          type="text"
          className="entity-name-input"
          value={name}
          required
          maxLength={limit}
          autoComplete="off"
          aria-label={layout === 'inline' ? fieldLabel : undefined}
          aria-invalid={error ? true : undefined}
          readOnly={busy}
          onChange={(event) => setName(event.target.value)}
        />
      </div>
      {kind === 'list' ? (
        <fieldset className="list-color-picker" disabled={busy}>
          <legend>{t('lists.color', 'List color')}</legend>
          {COLOR_CHOICES.map((choice) => {
            const key = choice ?? 'none';
            return (
              <label key={key} className="list-color-option" data-list-color={key}>
                <input
                  type="radio"
                  name={colorGroup}
                  value={key}
                  checked={color === choice}
                  aria-label={t(`lists.colors.${key}`, COLOR_NAMES[key])}
                  onChange={() => setColor(choice)}
                />
                <span className="list-color-swatch" aria-hidden="true" />
              </label>
            );
          })}
        </fieldset>
      ) : null}
      {error ? (
        <p className="entity-name-error" role="alert">
          {error}
        </p>
      ) : null}
      {externalActions || !inline ? null : (
        <EditorFooter className="entity-name-actions" statusSlot={false}>
          {buttons}
        </EditorFooter>
      )}
    </form>
  );

  if (inline) return body;
  return (
    <ModalDialog
      isOpen
      purpose="entity"
      className="entity-name-editor"
      icon={kind === 'tag' ? <Tag size={18} /> : <Folder size={18} />}
      title={heading}
      busy={busy}
      onClose={() => {
        if (!savingRef.current) onClose();
      }}
      actions={externalActions ? undefined : buttons}
    >
      {body}
    </ModalDialog>
  );
}
