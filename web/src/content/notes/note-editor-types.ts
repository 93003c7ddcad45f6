// The note editor's types: what it opens with and saves, its props, and what its parts share.
import type { FormEvent, ReactNode } from 'react';
import type { CategoryEntity, DateFormat, NoteEntity, TagEntity, TimeFormat } from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';
import type { TextFocus } from '../editor/text-focus';
import type { ContentEntity, ContentItem } from './note-list';
import type { BodyStandIn } from './use-body-focus';
import type { NoteDraft, NoteFormValues } from './use-note-draft';

export type ContentMode = NoteEntity['contentMode'];

export interface NoteInitialValues extends Partial<NoteFormValues> {
  originalContent?: string;
  formattedContent?: string | null;
  contentMode?: ContentMode;
}

/** What a save publishes: the form without deleted references, plus the content fields. */
export interface NoteSaveValues extends NoteFormValues {
  originalContent: string;
  formattedContent: string | null;
  contentMode: ContentMode;
}

export interface NoteEditorProps {
  note?: ContentItem | null;
  groups: readonly CategoryEntity[];
  tags: readonly TagEntity[];
  controller: WorkspaceController;
  onClose: () => void;
  onCollapse?: () => void;
  onBusyChange?: (busy: boolean) => void;
  onDraftDiscardChange?: (finish: (() => Promise<void>) | null) => void;
  onSave?: (values: NoteSaveValues) => Promise<unknown> | unknown;
  initial?: NoteInitialValues;
  editing?: boolean;
  draftKey?: string;
  baseRevision?: number | null;
  entity?: ContentEntity;
  layout?: 'canvas';
  inline?: boolean;
  /** The account's zone and formats for the timestamps. */
  timezone?: string | null;
  dateFormat?: DateFormat;
  timeFormat?: TimeFormat;
}

/** The values being edited, their recovery draft, and their setters. */
export interface NoteEditorValues {
  opening: NoteFormValues;
  values: NoteFormValues;
  set: (patch: Partial<NoteFormValues>) => void;
  dirty: boolean;
  /** The form holds the saved item's values as the editor opened on it. */
  untouched: boolean;
  draft: NoteDraft;
  /** The saved item's revision the draft is written against. */
  base: number | null;
  /** Takes the stored draft's values into the form. */
  restoreCandidate: () => void;
  /** The text is shown as its Markdown source. */
  source: boolean;
  setSource: (source: boolean) => void;
  /** Where the body is asked to take the focus, once. */
  focusRequest: TextFocus | null;
  focusText: (request: TextFocus) => void;
  /** For the element around the body, when the body has the focus first. */
  bodyStandIn: BodyStandIn | null;
  /** The body's caret moved (see the Markdown editor's `onCaretChange`). */
  noteCaret: (caret: number, source: boolean) => void;
}

/** The editor's saving: its error, whether a save runs, and the ways to save or leave. */
export interface NoteEditorSave {
  error: string;
  setError: (message: string) => void;
  saving: boolean;
  /** Saving, or an image of the body still uploading. */
  busy: boolean;
  setUploading: (uploading: boolean) => void;
  /** No content to save. */
  blank: boolean;
  saveBlocked: boolean;
  /** The unsaved-changes question. */
  guardDialog: ReactNode;
  cancel: () => void;
  submit: (event: FormEvent) => void;
  discardCandidate: () => Promise<void>;
}

/** What the editor's parts read. */
export interface NoteEditorPartProps {
  editor: NoteEditorValues;
  saving: NoteEditorSave;
  canvas: boolean;
  isDocument: boolean;
}
