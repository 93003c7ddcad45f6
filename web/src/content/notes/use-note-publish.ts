// Publishes a note or document: through the caller's own save, or as a command whose new id and
// operation id stay the same when the same values are saved again; nothing when nothing changed.
import { useRef } from 'react';
import { UserMessageError } from '../../kit/user-message';
import type { WorkspaceController } from '../../store/workspace-contract';
import { hasOriginalFile, type ContentEntity, type ContentItem } from './note-list';
import { leavesItemAsIs } from './note-editor-values';
import type { NoteSaveValues } from './note-editor-types';

export interface NotePublishOptions {
  note: ContentItem | null;
  entity: ContentEntity;
  controller: WorkspaceController;
  onSave?: (values: NoteSaveValues) => Promise<unknown> | unknown;
}

export function useNotePublish({ note, entity, controller, onSave }: NotePublishOptions) {
  const isDocument = entity === 'document';
  const copying = note !== null && hasOriginalFile(note);

  // One new id and one operation id per distinct set of values, for the editor's lifetime, so a
  // retried save of the same values is the same operation.
  const newId = useRef<string | null>(null);
  const operations = useRef(new Map<string, string>());

  /** `untouched`: the form still holds the item's values as the editor opened on it. */
  return async (saveValues: NoteSaveValues, untouched = false) => {
    if (onSave) {
      await onSave(saveValues);
      return;
    }
    // A new revision of an unchanged item would only meet another device's edit as a conflict.
    if (note && !copying && (untouched || leavesItemAsIs(saveValues, note))) return;
    const { command, newId: makeId } = controller;
    if (!command || !makeId) throw new UserMessageError('Save unavailable');
    const valuesKey = JSON.stringify(saveValues);
    let operationId = operations.current.get(valuesKey);
    if (!operationId) {
      operationId = makeId();
      operations.current.set(valuesKey, operationId);
    }
    if (note && !copying) {
      const patch = { type: `${entity}.patch`, id: note.id, patch: saveValues };
      await command(patch as never, operationId, { [note.id]: note.revision });
      return;
    }
    newId.current ??= makeId();
    if (isDocument) {
      await command(
        {
          type: 'document.create',
          id: newId.current,
          document: { ...saveValues, sourceDocumentId: copying ? note.id : null, fileId: null },
        },
        operationId,
      );
    } else {
      await command({ type: 'note.create', id: newId.current, note: saveValues }, operationId);
    }
  };
}
