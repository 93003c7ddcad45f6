// The read-only view of one note or document, with its star, properties and original file.
import { FileText, NotebookPen } from 'lucide-react';
import { EntityDetails } from '../../content/entity-details';
import { useLanguage } from '../../i18n/language';
import { CategoryProperty, EntityDetailProperty } from '../../kit/kit-pieces';
import { formatDateTime } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { DocumentFileInfo } from './document-file-info';
import {
  hasOriginalFile,
  type ContentEntity,
  type ContentItem,
} from '../../content/notes/note-list';
import './notes.css';

export interface NoteReaderProps {
  note: ContentItem;
  entity?: ContentEntity;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  onClose: () => void;
  onEdit?: () => void;
}

export function NoteReader({
  note,
  entity = 'note',
  workspace,
  controller,
  onClose,
  onEdit,
}: NoteReaderProps) {
  const { t } = useLanguage();
  const isDocument = entity === 'document';
  const groups = isDocument ? workspace.documentGroups : workspace.noteGroups;
  const group = groups.find((candidate) => candidate.id === note.groupId && !candidate.deletedAt);
  const tags = workspace.tags.filter(
    (tag) => tag.deletedAt === null && note.tagIds.includes(tag.id),
  );
  const zone = workspace.timezone ?? 'UTC';
  const format = (at: string) =>
    formatDateTime(at, zone, workspace.preferences?.dateFormat, workspace.preferences?.timeFormat);
  const fileId = 'fileId' in note ? note.fileId : null;
  const command = controller.command;

  const changeStar = command
    ? (starred: boolean) =>
        command({ type: `${entity}.patch`, id: note.id, patch: { starred } } as never, undefined, {
          [note.id]: note.revision,
        })
    : undefined;

  return (
    <EntityDetails
      className="note-reader"
      title={isDocument ? t('nav.documents', 'Documents') : t('nav.notes', 'Notes')}
      name={note.title}
      icon={isDocument ? <FileText size={18} /> : <NotebookPen size={18} />}
      starred={note.starred}
      onStarChange={changeStar}
      description={note.content}
      onClose={onClose}
      onEdit={onEdit}
      editLabel={
        hasOriginalFile(note)
          ? t('documents.editCopy', 'Create editable copy')
          : t('common.edit', 'Edit')
      }
    >
      <dl className="note-reader-properties">
        <CategoryProperty>
          {group?.name ?? t('notes.uncategorized', 'Uncategorized')}
        </CategoryProperty>
        {tags.length > 0 ? (
          <EntityDetailProperty label={t('tasks.tags', 'Tags')}>
            <span className="note-reader-tags">
              {tags.map((tag) => (
                <span key={tag.id} className="tag-chip" title={tag.name}>
                  <span className="tag-chip-name">{tag.name}</span>
                </span>
              ))}
            </span>
          </EntityDetailProperty>
        ) : null}
        <EntityDetailProperty label={t('notes.createdAt', 'Created')}>
          {format(note.createdAt)}
        </EntityDetailProperty>
        <EntityDetailProperty label="Updated">{format(note.updatedAt)}</EntityDetailProperty>
      </dl>
      {isDocument && fileId ? (
        <DocumentFileInfo fileId={fileId} offline={workspace.offline} />
      ) : null}
    </EntityDetails>
  );
}
