// The notes and documents modules as the shell mounts them: one screen, its entity chosen by the
// module, with the layout and sort the shell keeps in the account's display settings.
import { useCallback } from 'react';
import type { CollectionMode } from '../../kit/page-header';
import type { ScreenProps } from '../screen-props';
import type { ContentSort } from '../../content/notes/note-list';
import { NotesContent, type NotesPreferenceChange } from './notes-content';

export default function NotesScreen({
  module,
  workspace,
  controller,
  createRequest,
  onCreateHandled,
  collection,
}: ScreenProps) {
  const isDocument = module === 'documents';
  const mode: CollectionMode = collection?.mode ?? 'grid';
  const sort: ContentSort = collection?.sort ?? 'updated';
  const change = collection?.onChange;
  const onPreferences = useCallback(
    ({ notesDisplayMode, notesSort }: NotesPreferenceChange) =>
      change?.({ mode: notesDisplayMode, sort: notesSort }),
    [change],
  );
  const serial = createRequest?.serial ?? 0;
  const handled = useCallback(() => onCreateHandled(serial), [onCreateHandled, serial]);
  return (
    <NotesContent
      key={module}
      workspace={workspace}
      controller={controller}
      entity={isDocument ? 'document' : 'note'}
      mode={mode}
      sort={sort}
      onPreferences={onPreferences}
      // Icon-only filters that fold away when the header lacks room, as in the tasks header.
      compactFilters
      showFileUpload={false}
      createRequest={serial}
      onCreateHandled={handled}
    />
  );
}
