// The note editor's fields: the title, the properties (times, category, tags) and the body.
import { Folder } from 'lucide-react';
import { Suspense, useMemo, type ReactNode } from 'react';
import { useLanguage } from '../../i18n/language';
import { useEntityManager } from '../../kit/entity-manager-context';
import { ContentProgress, EntityPickerField, PropertiesSection } from '../../kit/kit-pieces';
import { SearchableSelect } from '../../kit/searchable-select';
import { TagPicker } from '../../kit/tag-picker';
import {
  formatDateTime,
  type CategoryEntity,
  type DateFormat,
  type TagEntity,
  type TimeFormat,
} from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';
import { LazyMarkdownEditor } from '../lazy-editor';
import type { ContentItem } from './note-list';
import type { NoteEditorPartProps } from './note-editor-types';
import { TITLE_LIMIT } from './note-editor-values';
import './note-editor.css';

export function NoteTitleRow({
  editor,
  saving,
  canvas,
  isDocument,
  titleId,
  star,
}: NoteEditorPartProps & { titleId: string; star: ReactNode }) {
  const { values, set } = editor;
  return (
    <div className="note-title-row">
      <label htmlFor={titleId} className={canvas ? 'sr-only' : 'note-editor-label'}>
        Title
      </label>
      <input
        id={titleId}
        className="note-title-input"
        maxLength={TITLE_LIMIT}
        value={values.title}
        placeholder={canvas ? (isDocument ? 'Untitled document' : 'Untitled note') : undefined}
        disabled={saving.busy}
        onChange={(event) => set({ title: event.target.value })}
      />
      {canvas ? null : star}
    </div>
  );
}

export interface NotePropertiesProps extends Pick<
  NoteEditorPartProps,
  'editor' | 'saving' | 'isDocument'
> {
  note: ContentItem | null;
  copying: boolean;
  showTimes: boolean;
  groups: readonly CategoryEntity[];
  tags: readonly TagEntity[];
  controller: WorkspaceController;
  timezone?: string | null;
  dateFormat?: DateFormat;
  timeFormat?: TimeFormat;
}

export function NoteProperties({
  editor,
  saving,
  isDocument,
  note,
  copying,
  showTimes,
  groups,
  tags,
  controller,
  timezone,
  dateFormat,
  timeFormat,
}: NotePropertiesProps) {
  const { t } = useLanguage();
  const manager = useEntityManager();
  const { values, set } = editor;
  const { busy, setError } = saving;

  const groupOptions = useMemo(
    () => [
      { value: '', label: t('notes.uncategorized', 'Uncategorized') },
      ...groups
        .filter((group) => group.deletedAt === null)
        .map((group) => ({ value: group.id, label: group.name })),
    ],
    [groups, t],
  );

  const timeOf = (at: string | undefined) =>
    at && note && !copying
      ? formatDateTime(at, timezone ?? 'UTC', dateFormat, timeFormat)
      : t('notes.afterSave', 'After first save');

  const createTag = async (name: string) => {
    const { command, newId: makeId } = controller;
    if (!command || !makeId) return;
    const id = makeId();
    await command({ type: 'tag.create', id, name });
    set({ tagIds: [...values.tagIds, id] });
  };

  return (
    <PropertiesSection label={t('notes.properties', 'Properties')}>
      {showTimes ? (
        <dl className="note-editor-times">
          <div>
            <dt>{t('notes.createdAt', 'Created')}</dt>
            <dd>{timeOf(note?.createdAt)}</dd>
          </div>
          <div>
            <dt>{t('notes.lastModified', 'Last modified')}</dt>
            <dd>{timeOf(note?.updatedAt)}</dd>
          </div>
        </dl>
      ) : null}
      <EntityPickerField label={t('notes.category', 'Category')} icon={<Folder size={14} />}>
        <SearchableSelect
          label={t('notes.category', 'Category')}
          options={groupOptions}
          value={values.groupId ?? ''}
          emptyValue=""
          triggerIcon={<Folder size={14} />}
          disabled={busy}
          className="note-category-select"
          manageLabel={t('notes.manageCategories', 'Manage Categories')}
          onManage={
            manager ? () => manager.manage(isDocument ? 'documentGroup' : 'noteGroup') : undefined
          }
          onChange={(value) => set({ groupId: value === '' ? null : value })}
        />
      </EntityPickerField>
      <TagPicker
        tags={tags}
        value={values.tagIds}
        chips
        disabled={busy}
        onToggle={(id) =>
          set({
            tagIds: values.tagIds.includes(id)
              ? values.tagIds.filter((tagId) => tagId !== id)
              : [...values.tagIds, id],
          })
        }
        onCreateTag={controller.command && controller.newId ? createTag : undefined}
        onError={setError}
      />
    </PropertiesSection>
  );
}

/** The body in the Markdown editor, and the way back to an imported item's original text. */
export function NoteContentField({
  editor,
  saving,
  canvas,
  contentId,
  limit,
  note,
}: Pick<NoteEditorPartProps, 'editor' | 'saving' | 'canvas'> & {
  contentId: string;
  limit: number;
  note: ContentItem | null;
}) {
  const { t } = useLanguage();
  const { values, set } = editor;
  const { setError } = saving;
  return (
    <>
      <div className="note-content-field" {...editor.bodyStandIn}>
        {canvas ? null : (
          <label className="note-editor-label" htmlFor={contentId}>
            {t('notes.content', 'Content')}
          </label>
        )}
        <Suspense fallback={<ContentProgress />}>
          <LazyMarkdownEditor
            id={contentId}
            label={t('notes.content', 'Content')}
            value={values.content}
            maxLength={limit}
            compact={canvas}
            iconOnlySource={canvas}
            disabled={saving.saving}
            source={editor.source}
            onSourceChange={editor.setSource}
            focusRequest={editor.focusRequest}
            onCaretChange={editor.noteCaret}
            onChange={(content) => {
              setError('');
              set({ content });
            }}
            onError={setError}
            onUploadChange={saving.setUploading}
          />
        </Suspense>
      </div>
      {note?.formattedContent && note.originalContent ? (
        <button
          type="button"
          className="secondary-button note-restore-original"
          disabled={saving.busy}
          onClick={() => set({ content: note.originalContent })}
        >
          {t('notes.restore', 'Restore original content')}
        </button>
      ) : null}
    </>
  );
}
