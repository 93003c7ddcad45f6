// Small builders of valid entities and projections for the model's tests and benchmarks.

import type {
  DocumentEntity,
  ListEntity,
  NoteEntity,
  ReminderEntryEntity,
  RoutineEntity,
  TagEntity,
  TaskEntity,
} from './entities';
import type { Projection } from './projection';

/** A deterministic version 7 id numbered n. */
export const idOf = (n: number) => `0190a000-0000-7000-8000-${n.toString(16).padStart(12, '0')}`;

export const USER = '0190a000-0000-7000-8000-ffffffffffff';
export const OTHER_USER = '0190a000-0000-7000-8000-eeeeeeeeeeee';
export const CREATED = '2026-01-01T00:00:00.000Z';

function common(id: string) {
  return {
    id,
    userId: USER,
    createdAt: CREATED,
    updatedAt: CREATED,
    deletedAt: null,
    revision: 1,
    localVersion: 1,
  };
}

export function makeTask(id: string, fields: Partial<TaskEntity> = {}): TaskEntity {
  return {
    ...common(id),
    title: 'Task',
    description: '',
    listId: null,
    parentTaskId: null,
    status: 'open',
    priority: 'none',
    starred: false,
    due: null,
    scheduled: null,
    completedAt: null,
    tagIds: [],
    routineId: null,
    ...fields,
  };
}

export function makeList(id: string, fields: Partial<ListEntity> = {}): ListEntity {
  return { ...common(id), name: 'List', archivedAt: null, color: null, ...fields };
}

export function makeTag(id: string, name: string, fields: Partial<TagEntity> = {}): TagEntity {
  return { ...common(id), name, ...fields };
}

export function makeRoutine(id: string, fields: Partial<RoutineEntity> = {}): RoutineEntity {
  return {
    ...common(id),
    title: 'Routine',
    description: '',
    listId: null,
    frequency: 'weekly',
    cron: 'RRULE:FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=9;BYMINUTE=0',
    activeFrom: '2026-01-05',
    activeUntil: null,
    windowMinutes: 0,
    naggingIntervalMinutes: 0,
    priority: 'none',
    starred: false,
    remindAtDue: true,
    tagIds: [],
    paused: false,
    ...fields,
  };
}

export function makeNote(id: string, fields: Partial<NoteEntity> = {}): NoteEntity {
  return {
    ...common(id),
    title: 'Note',
    content: 'Body',
    originalContent: 'Body',
    formattedContent: null,
    contentMode: 'verbatim',
    groupId: null,
    tagIds: [],
    starred: false,
    ...fields,
  };
}

export function makeDocument(id: string, fields: Partial<DocumentEntity> = {}): DocumentEntity {
  return {
    ...common(id),
    title: 'Document',
    content: 'Text',
    originalContent: 'Text',
    formattedContent: null,
    contentMode: 'verbatim',
    groupId: null,
    tagIds: [],
    starred: false,
    sourceDocumentId: null,
    fileId: null,
    ...fields,
  };
}

export function makeReminderEntry(
  id: string,
  fields: Partial<ReminderEntryEntity> = {},
): ReminderEntryEntity {
  return {
    ...common(id),
    title: 'Renewal',
    description: '',
    anchorDate: '2026-01-31',
    intervalMonths: 1,
    daysBefore: 0,
    time: '09:00',
    timezone: 'UTC',
    occurrence: 0,
    archivedAt: null,
    completedAt: null,
    lastRenewedAt: null,
    ...fields,
  };
}

export function emptyProjection(): Projection {
  return {
    tasks: [],
    lists: [],
    tags: [],
    reminders: [],
    routines: [],
    notes: [],
    noteGroups: [],
    documents: [],
    documentGroups: [],
  };
}
