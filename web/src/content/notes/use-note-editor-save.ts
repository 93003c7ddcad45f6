// The note editor's saving: the check and its text, the save, the unsaved-changes guard, and what
// the editor tells its host (busy, how to discard the draft, a reload with changes).
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type FormEvent,
  type RefObject,
} from 'react';
import { useLanguage } from '../../i18n/language';
import { useEditorLeaveGuard } from '../../kit/editor-leave-guard';
import { usePanelCloseGuard } from '../../kit/panel-host';
import { dropDeletedReferences } from '../../kit/references';
import { useSaveShortcut } from '../../kit/save-shortcut';
import { useBusyRun } from '../../kit/use-busy-run';
import { userMessage } from '../../kit/user-message';
import type { CategoryEntity, TagEntity } from '../../model';
import type { ContentItem } from './note-list';
import type {
  NoteEditorSave,
  NoteEditorValues,
  NoteInitialValues,
  NoteSaveValues,
} from './note-editor-types';
import { contentFields } from './note-editor-values';

export interface NoteEditorSaveOptions {
  editor: NoteEditorValues;
  formRef: RefObject<HTMLFormElement | null>;
  note: ContentItem | null;
  initial?: NoteInitialValues;
  isDocument: boolean;
  groups: readonly CategoryEntity[];
  tags: readonly TagEntity[];
  publish: (values: NoteSaveValues, untouched: boolean) => Promise<void>;
  onClose: () => void;
  onCollapse?: () => void;
  onBusyChange?: (busy: boolean) => void;
  onDraftDiscardChange?: (finish: (() => Promise<void>) | null) => void;
}

export function useNoteEditorSave({
  editor,
  formRef,
  note,
  initial,
  isDocument,
  groups,
  tags,
  publish,
  onClose,
  onCollapse,
  onBusyChange,
  onDraftDiscardChange,
}: NoteEditorSaveOptions): NoteEditorSave {
  const { t } = useLanguage();
  const { opening, values, dirty, draft } = editor;
  const { busy: saving, busyRef: savingRef, error, setError, run } = useBusyRun();
  const [uploading, setUploading] = useState(false);
  const busy = saving || uploading;

  useEffect(() => {
    onBusyChange?.(busy);
  }, [busy, onBusyChange]);

  const finishRef = useRef(draft.finish);
  useLayoutEffect(() => {
    finishRef.current = draft.finish;
  });
  useEffect(() => {
    onDraftDiscardChange?.(() => finishRef.current());
    return () => onDraftDiscardChange?.(null);
  }, [onDraftDiscardChange]);

  useEffect(() => {
    if (!dirty) return;
    const ask = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [dirty]);

  const blank = values.content.trim() === '';
  const saveBlocked = busy || !draft.ready || draft.candidate !== null;

  const save = async (): Promise<boolean> => {
    if (savingRef.current || saveBlocked) return false;
    const form = formRef.current;
    if (blank || (form && !form.checkValidity())) {
      setError(t('editorLeave.contentRequired', 'Add content before saving.'));
      return false;
    }
    return run(async () => {
      const kept = dropDeletedReferences(
        values,
        { tags, lists: [], noteGroups: isDocument ? [] : groups, documentGroups: groups },
        { groupKind: isDocument ? 'documentGroup' : 'noteGroup' },
      );
      await publish(
        { ...kept, ...contentFields(values, opening, note, initial) },
        editor.untouched,
      );
      try {
        await draft.finish();
      } catch {
        // The item is saved; a draft left behind is offered again and can be discarded.
      }
      onClose();
    });
  };

  const guard = useEditorLeaveGuard({
    dirty,
    busy,
    save,
    discard: async () => {
      // The drafts still offered and a draft in conflict stay on disk; the changes go.
      try {
        await draft.leave();
      } catch {
        // Leaving never fails on the draft; it is offered again next time.
      }
      onClose();
      return true;
    },
  });

  const latest = useRef({ guard, onCollapse, busy });
  useLayoutEffect(() => {
    latest.current = { guard, onCollapse, busy };
  });
  usePanelCloseGuard(formRef, () => latest.current.guard.requestClose());

  const cancel = () => {
    if (onCollapse) {
      if (!busy) onCollapse();
      return;
    }
    void guard.requestClose();
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save();
  };

  useSaveShortcut(formRef, () => void save());

  const discardCandidate = async () => {
    // Typing goes on in the body at once, while the draft is dropped on disk.
    editor.focusText({ caret: 'kept' });
    try {
      await draft.dismiss();
    } catch (failure) {
      setError(userMessage(failure));
    }
  };

  return {
    error,
    setError,
    saving,
    busy,
    setUploading,
    blank,
    saveBlocked,
    guardDialog: guard.dialog,
    cancel,
    submit,
    discardCandidate,
  };
}
