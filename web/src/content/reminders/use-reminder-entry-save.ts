// The reminder entry editor's saving: the checks and their texts, one create or one patch with an
// operation id kept across retries, the unsaved-changes guard, and closing.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { v7 } from 'uuid';
import { useLanguage } from '../../i18n/language';
import { useEditorLeaveGuard } from '../../kit/editor-leave-guard';
import { checkFormFields } from '../../kit/field-problem';
import { usePanelCloseGuard } from '../../kit/panel-host';
import { userMessage } from '../../kit/user-message';
import {
  ReminderEntryInput,
  canonicalJson,
  type CategoryEntity,
  type Command,
  type ReminderEntryEntity,
} from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';
import { MAX_DATE, MIN_DATE, entryFormState, withoutAbsent } from './reminder-entry-form';
import type { ReminderEntryDraft } from './use-reminder-entry-draft';
import type { ReminderEntryForm } from './use-reminder-entry-form';

export interface ReminderEntrySaveOptions {
  editor: ReminderEntryForm;
  draft: ReminderEntryDraft;
  entry?: ReminderEntryEntity;
  controller?: WorkspaceController;
  liveCategories: readonly CategoryEntity[];
  formRef: RefObject<HTMLFormElement | null>;
  inline: boolean;
  onClose(): void;
  onCollapse?(): void;
  onBusyChange?(busy: boolean): void;
}

export function useReminderEntrySave({
  editor,
  draft,
  entry,
  controller,
  liveCategories,
  formRef,
  inline,
  onClose,
  onCollapse,
  onBusyChange,
}: ReminderEntrySaveOptions) {
  const { t } = useLanguage();
  const { base, form, dirty, customValid } = editor;
  const [saving, setSaving] = useState(false);
  const [formError, setFormError] = useState('');
  const savingRef = useRef(false);
  const entryId = useRef<string | null>(null);
  const operationIds = useRef(new Map<string, string>());

  const latestBusy = useRef(onBusyChange);
  useLayoutEffect(() => {
    latestBusy.current = onBusyChange;
  });
  useEffect(() => {
    latestBusy.current?.(saving);
  }, [saving]);

  // While the form holds changes, leaving the page asks first.
  useEffect(() => {
    if (!dirty) return;
    const ask = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [dirty]);

  const drawId = () => controller?.newId?.() ?? v7();

  const save = async (): Promise<boolean> => {
    if (savingRef.current || draft.pending) return false;
    const validation = t(
      'reminderEntries.validation',
      'Check the title, date, interval and notification time.',
    );
    // The fields' own check first: it says each problem beside its field and focuses the first.
    const fieldsValid =
      checkFormFields(formRef.current) &&
      form.title.trim() !== '' &&
      form.anchorDate >= MIN_DATE &&
      form.anchorDate <= MAX_DATE &&
      form.daysBefore !== null &&
      form.time !== '' &&
      customValid;
    if (!fieldsValid) {
      setFormError(validation);
      return false;
    }
    if (form.groupId !== null && !liveCategories.some((item) => item.id === form.groupId)) {
      setFormError(
        t(
          'reminderEntries.categoryUnavailable',
          'This category is no longer available. Choose another category or Uncategorized.',
        ),
      );
      return false;
    }
    const parsed = ReminderEntryInput.safeParse(withoutAbsent(form));
    if (!parsed.success) {
      setFormError(validation);
      return false;
    }
    if (!controller?.command) return false;

    let command: Command;
    let baseRevisions: Record<string, number> | undefined;
    if (entry) {
      const before = withoutAbsent(base);
      // The entry as stored now: a value another device already wrote is not written again.
      const stored = withoutAbsent(entryFormState(entry, base.timezone));
      const patch = Object.fromEntries(
        Object.entries(parsed.data).filter(([key, value]) => {
          const json = canonicalJson(value);
          return (
            json !== canonicalJson(before[key] ?? null) &&
            json !== canonicalJson(stored[key] ?? null)
          );
        }),
      );
      if (Object.keys(patch).length === 0) {
        void draft.saved().catch(() => undefined);
        onClose();
        return true;
      }
      command = { type: 'reminderEntry.patch', id: entry.id, patch };
      baseRevisions = { [entry.id]: entry.revision };
    } else {
      entryId.current ??= drawId();
      command = { type: 'reminderEntry.create', id: entryId.current, entry: parsed.data };
    }
    const key = canonicalJson([command, baseRevisions ?? null]);
    let operationId = operationIds.current.get(key);
    if (operationId === undefined) {
      operationId = drawId();
      operationIds.current.set(key, operationId);
    }

    savingRef.current = true;
    setSaving(true);
    setFormError('');
    try {
      await controller.command(command, operationId, baseRevisions);
    } catch (failure) {
      setFormError(userMessage(failure));
      return false;
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
    void draft.saved().catch(() => undefined);
    onClose();
    return true;
  };

  const guard = useEditorLeaveGuard({
    dirty,
    busy: saving,
    save,
    discard: async () => {
      // Left without saving: the draft goes too, unless it is one still waiting to be answered.
      void draft.leave().catch(() => undefined);
      onClose();
      return true;
    },
  });
  const latestGuard = useRef(guard);
  useLayoutEffect(() => {
    latestGuard.current = guard;
  });
  usePanelCloseGuard(formRef, () => latestGuard.current.requestClose());

  const close = () => {
    if (inline) {
      if (!savingRef.current) (onCollapse ?? onClose)();
    } else void guard.requestClose();
  };

  return { save, saving, formError, setFormError, guardDialog: guard.dialog, close };
}
