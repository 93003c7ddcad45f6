// The task editor as a dialog's form: its heading, the main fields, then more options folded away.
import { ChevronDown, X } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import { RoutineSchedule } from './routine-schedule';
import { EditorDescription } from './task-description-field';
import { DeadlineField, TitleField, WorkOnField, heldTextOf } from './task-editor-fields';
import {
  EditorButtons,
  EditorDraftNotices,
  EditorMessages,
  EntityToggle,
  editorClasses,
  useEditorHeading,
} from './task-editor-frame';
import {
  EditorPriorityField,
  ListField,
  ReminderPresetField,
  RoutineStarCheckbox,
  TagField,
} from './task-editor-pickers';
import type { TaskEditorLayoutProps } from './task-editor-types';

export function TaskEditorDialogLayout({
  settings,
  editor,
  saving,
  draft,
  formRef,
  idPrefix,
}: TaskEditorLayoutProps) {
  const { t } = useLanguage();
  const heading = useEditorHeading({ settings, editor });
  const { entity, disabled } = editor;
  const field = { editor, canvas: false, idPrefix };
  const frame = { settings, editor, saving };
  const priorityField = <EditorPriorityField {...field} />;

  return (
    <form
      ref={formRef}
      className={editorClasses(false, settings.className)}
      noValidate
      onSubmit={saving.submit}
      data-entity={entity}
    >
      <div className="task-editor-heading">
        <span className="task-editor-heading-icon" aria-hidden="true">
          {heading.icon}
        </span>
        <h2>{heading.text}</h2>
        <EntityToggle {...frame} />
        <button
          type="button"
          className="icon-button task-editor-close"
          aria-label={`${t('common.close', 'Close')} ${heading.text}`}
          disabled={saving.saving}
          {...{ [AFTER_TYPING]: '' }}
          onClick={saving.close}
        >
          <X aria-hidden="true" size={18} />
        </button>
      </div>
      <div className="task-editor-body">
        <EditorDraftNotices draft={draft} editor={editor} />
        <TitleField {...field} />
        {entity === 'task' ? (
          <DeadlineField {...field} requireDueDate={settings.requireDueDate} />
        ) : (
          <RoutineSchedule
            values={editor.routineValues}
            canvas={false}
            disabled={disabled}
            idPrefix={idPrefix}
            onChange={editor.setRoutine}
            held={(field) => heldTextOf(editor, field)}
          />
        )}
        <ListField {...field} tasks={settings.tasks} lockList={settings.lockList} />
        <EditorDescription
          editor={editor}
          idPrefix={idPrefix}
          busy={settings.busy}
          place={draft.richPlace('description')}
        />
        {settings.priorityInOptions ? null : priorityField}
        <details className="task-editor-more">
          <summary>
            <ChevronDown aria-hidden="true" size={14} />
            {t('common.showMore', 'Show more')}
          </summary>
          {settings.priorityInOptions ? priorityField : null}
          {entity === 'task' ? <WorkOnField {...field} /> : null}
          <TagField {...field} onError={saving.setFormError} onCreateTag={settings.onCreateTag} />
          <ReminderPresetField
            {...field}
            mode={settings.mode}
            hideReminderPreset={settings.hideReminderPreset}
          />
          {entity === 'routine' ? <RoutineStarCheckbox editor={editor} /> : null}
        </details>
        {settings.children}
        <EditorMessages {...frame} />
      </div>
      <EditorButtons {...frame} />
    </form>
  );
}
