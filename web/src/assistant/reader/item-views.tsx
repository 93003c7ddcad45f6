// The per-type readers and editors the assistant's reader draws, handed in by the screen that
// hosts it (they live with their modules, above this layer).
import { createContext, useContext, type ReactNode } from 'react';
import type { DateFormat, TimeFormat } from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import type { AssistantForm } from '../chat-types';

export const READER_TYPES = ['task', 'routine', 'note', 'document', 'reminder'] as const;
export type ReaderItemType = (typeof READER_TYPES)[number];

export const isReaderType = (type: string): type is ReaderItemType =>
  (READER_TYPES as readonly string[]).includes(type);

export interface ItemViewProps {
  type: ReaderItemType;
  id: string;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  onClose: () => void;
  /** The reader's Edit; absent where editing is not offered. */
  onEdit?: () => void;
}

export interface ItemEditorProps extends ItemViewProps {
  /** The proposed changes of a found item, when the assistant made some. */
  proposal?: AssistantForm | null;
  draftKey: string;
  collapseEditors?: boolean;
  collapseVersion?: number;
  onSaved: () => void;
}

/** The live or temporary task and routine views of the details dialog. */
export interface DetailsViewProps<T> {
  item: T;
  workspace: ReadyWorkspace;
  timezone: string;
  dateFormat?: DateFormat;
  timeFormat?: TimeFormat;
  onClose: () => void;
  onEdit?: () => void;
  /** Only for a live item: the star goes through the controller. */
  controller?: WorkspaceController | null;
}

export interface ItemViews {
  view: (props: ItemViewProps) => ReactNode;
  /** Null when that type has no editor here. */
  edit: (props: ItemEditorProps) => ReactNode;
  taskDetails: (props: DetailsViewProps<ReadyWorkspace['tasks'][number]>) => ReactNode;
  routineDetails: (props: DetailsViewProps<ReadyWorkspace['routines'][number]>) => ReactNode;
}

const ItemViewsContext = createContext<ItemViews | null>(null);

export function ItemViewsProvider({ views, children }: { views: ItemViews; children?: ReactNode }) {
  return <ItemViewsContext.Provider value={views}>{children}</ItemViewsContext.Provider>;
}

export function useItemViews(): ItemViews | null {
  return useContext(ItemViewsContext);
}
