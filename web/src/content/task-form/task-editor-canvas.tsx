// The task editor docked as a canvas: a header with the star, the properties, then the description.
import { ChevronDown } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { PropertiesSection, StarToggle } from '../../kit/kit-pieces';
import { DialogHeader } from '../../kit/modal-dialog';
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
  TagField,
} from './task-editor-pickers';
import type { TaskEditorLayoutProps } from './task-editor-types';

export function TaskEditorCanvas({
  settings,
  editor,
  saving,
  draft,
  formRef,
  idPrefix,
}: TaskEditorLayoutProps) {
  const { t } = useLanguage();
  const heading = useEditorHeading({ settings, editor });
  const { entity, values, disabled, setShared } = editor;
  const field = { editor, canvas: true, idPrefix };
  const frame = { settings, editor, saving };

  const optional = (
    <>
      {entity === 'task' ? <WorkOnField {...field} /> : null}
      <EditorPriorityField {...field} />
      <TagField {...field} onError={saving.setFormError} onCreateTag={settings.onCreateTag} />
      {settings.additionalProperties}
      <ReminderPresetField
        {...field}
        mode={settings.mode}
        hideReminderPreset={settings.hideReminderPreset}
      />
    </>
  );
  return (
    <>
      <form
        ref={formRef}
        className={editorClasses(true, settings.className)}
        noValidate
        onSubmit={saving.submit}
        data-entity={entity}
      >
        <DialogHeader
          title={heading.text}
          icon={heading.icon}
          busy={disabled || saving.saving}
          onClose={saving.close}
          actions={
            <>
              <EntityToggle {...frame} />
              <StarToggle
                value={values.starred}
                disabled={disabled}
                onChange={(starred) => setShared({ starred })}
              />
            </>
          }
        />
        <div className="task-editor-body">
          <EditorDraftNotices draft={draft} editor={editor} />
          <TitleField {...field} />
          <PropertiesSection label={t('notes.properties', 'Properties')}>
            <ListField {...field} tasks={settings.tasks} lockList={settings.lockList} />
            {entity === 'task' ? (
              <DeadlineField {...field} requireDueDate={settings.requireDueDate} />
            ) : (
              <RoutineSchedule
                values={editor.routineValues}
                canvas
                disabled={disabled}
                idPrefix={idPrefix}
                onChange={editor.setRoutine}
                held={(field) => heldTextOf(editor, field)}
              />
            )}
            {settings.collapseOptionalProperties ? (
              <details className="task-editor-more">
                <summary>
                  <ChevronDown aria-hidden="true" size={14} />
                  {t('common.showMore', 'Show more')}
                </summary>
                {optional}
              </details>
            ) : (
              optional
            )}
            {settings.children}
          </PropertiesSection>
          <EditorDescription
            editor={editor}
            idPrefix={idPrefix}
            busy={settings.busy}
            place={draft.richPlace('description')}
          />
          <EditorMessages {...frame} />
        </div>
        <EditorButtons {...frame} />
      </form>
      {saving.guardDialog}
    </>
  );
}
