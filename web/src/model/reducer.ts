// applyCommand: the one definition of what a command does to a projection. It checks the
// references and invariants of the workspace and returns the snapshots it wrote, in write order.

import { Command, toListNames } from './commands';
import type { TaskPatch } from './commands';
import { titleFromContent } from './content';
import {
  ENTITY_KINDS,
  ReminderEntryEntity,
  RoutineEntity,
  type AnyEntity,
  type DocumentEntity,
  type EntityByKind,
  type EntityKind,
  type EntitySnapshot,
  type ListReminderEntity,
  type NoteEntity,
  type ReminderEntryEntity as ReminderEntry,
  type TaskEntity,
} from './entities';
import { collectionFor, type Projection } from './projection';
import { subtasksOf } from './task-rules';

export type CommandOrigin = 'local' | 'server';

/** The later kinds, whose arrays older documents may lack. */
const LATER_KINDS = [
  'note',
  'noteGroup',
  'document',
  'documentGroup',
  'reminderEntry',
  'reminderGroup',
] as const;

function fail(code: string): never {
  throw new Error(code);
}

interface CollectionIndex {
  array: AnyEntity[];
  /** The array's length when last indexed: entities appended since are indexed on use. */
  length: number;
  positions: Map<string, number>;
}

/**
 * Id indexes per projection and kind, kept across calls so that a command does not scan every
 * collection. An index is rebuilt when its array was replaced or shrank, or when an indexed
 * position no longer holds its id; appended entities are picked up on the next use. Code that
 * edits arrays in place must therefore not put an entity of another id where one was.
 */
const indexes = new WeakMap<Projection, Map<EntityKind, CollectionIndex>>();

function indexArray(index: CollectionIndex, from: number): void {
  for (let position = from; position < index.array.length; position += 1) {
    const id = index.array[position].id;
    if (!index.positions.has(id)) index.positions.set(id, position);
  }
  index.length = index.array.length;
}

function collectionIndex(projection: Projection, kind: EntityKind): CollectionIndex {
  let byKind = indexes.get(projection);
  if (!byKind) {
    byKind = new Map();
    indexes.set(projection, byKind);
  }
  const array = collectionFor(projection, kind) as AnyEntity[];
  let index = byKind.get(kind);
  if (!index || index.array !== array || array.length < index.length) {
    index = { array, length: 0, positions: new Map() };
    byKind.set(kind, index);
    indexArray(index, 0);
  } else if (array.length > index.length) {
    indexArray(index, index.length);
  }
  return index;
}

function positionOf(index: CollectionIndex, id: string): number | undefined {
  const position = index.positions.get(id);
  if (position === undefined || index.array[position]?.id === id) return position;
  index.positions.clear();
  indexArray(index, 0);
  return index.positions.get(id);
}

class Reducer {
  readonly written: EntitySnapshot[] = [];

  constructor(
    private readonly projection: Projection,
    readonly userId: string,
    readonly at: string,
    private readonly origin: CommandOrigin,
  ) {}

  lookup<K extends EntityKind>(kind: K, id: string): EntityByKind[K] | undefined {
    const index = collectionIndex(this.projection, kind);
    const position = positionOf(index, id);
    return position === undefined ? undefined : (index.array[position] as EntityByKind[K]);
  }

  /** The account's entity, not deleted. */
  find<K extends EntityKind>(kind: K, id: string): EntityByKind[K] {
    const entity = this.lookup(kind, id);
    if (!entity || entity.userId !== this.userId) fail('ENTITY_NOT_FOUND');
    if (entity.deletedAt !== null) fail('ENTITY_DELETED');
    return entity;
  }

  findIfSet(kind: EntityKind, id: string | null | undefined): void {
    if (id !== null && id !== undefined) this.find(kind, id);
  }

  /** Ids are never reused: no entity of any kind, deleted or not, may hold the id. */
  requireFreshId(id: string): void {
    for (const kind of ENTITY_KINDS) {
      if (positionOf(collectionIndex(this.projection, kind), id) !== undefined) {
        fail('ENTITY_EXISTS');
      }
    }
  }

  checkTags(tagIds: readonly string[]): void {
    if (new Set(tagIds).size !== tagIds.length) fail('VALIDATION_FAILED');
    for (const tagId of tagIds) this.find('tag', tagId);
  }

  /** The account's entities of a kind that are not deleted. */
  live<K extends EntityKind>(kind: K): EntityByKind[K][] {
    return (collectionFor(this.projection, kind) as EntityByKind[K][]).filter(
      (entity) => entity.userId === this.userId && entity.deletedAt === null,
    );
  }

  created<T extends object>(id: string, fields: T) {
    return {
      id,
      userId: this.userId,
      createdAt: this.at,
      updatedAt: this.at,
      deletedAt: null,
      revision: this.origin === 'server' ? 1 : 0,
      localVersion: 1,
      ...fields,
    };
  }

  touched<T extends AnyEntity>(entity: T, changes: Partial<T> = {}): T {
    return {
      ...entity,
      ...changes,
      updatedAt: this.at,
      localVersion: entity.localVersion + 1,
      revision: this.origin === 'server' ? entity.revision + 1 : entity.revision,
    };
  }

  deleted<T extends AnyEntity>(entity: T): T {
    return this.touched(entity, { deletedAt: this.at } as Partial<T>);
  }

  write<K extends EntityKind>(kind: K, entity: EntityByKind[K]): void {
    const index = collectionIndex(this.projection, kind);
    const position = positionOf(index, entity.id);
    if (position === undefined) {
      index.array.push(entity);
      index.positions.set(entity.id, index.array.length - 1);
      index.length = index.array.length;
    } else {
      index.array[position] = entity;
    }
    this.written.push({ kind, entity } as EntitySnapshot);
  }
}

const sortedTexts = (values: readonly string[]) => [...values].sort();

/**
 * Applies one command to the projection in place and returns the snapshots written, one per
 * write in write order. Throws the schema library's error for a command that is not valid, and
 * an Error whose message is the code when a check fails; writes made before a failure stay.
 */
export function applyCommand(
  projection: Projection,
  command: unknown,
  userId: string,
  at: string,
  origin: CommandOrigin = 'local',
): EntitySnapshot[] {
  for (const kind of LATER_KINDS) collectionFor(projection, kind);
  const parsed = Command.parse(toListNames(command));
  const reducer = new Reducer(projection, userId, at, origin);
  apply(reducer, parsed);
  return reducer.written;
}

function apply(r: Reducer, command: Command): void {
  switch (command.type) {
    case 'task.create': {
      const input = command.task;
      r.requireFreshId(input.id);
      const listId = input.listId ?? null;
      const parentTaskId = input.parentTaskId ?? null;
      const tagIds = input.tagIds ?? [];
      r.findIfSet('list', listId);
      if (parentTaskId !== null) {
        const parent = r.find('task', parentTaskId);
        if (parent.listId !== listId) fail('VALIDATION_FAILED');
      }
      r.checkTags(tagIds);
      r.write(
        'task',
        r.created(input.id, {
          title: input.title,
          description: input.description,
          listId,
          parentTaskId,
          status: 'open' as const,
          priority: 'none' as const,
          starred: false,
          due: input.due,
          scheduled: input.scheduled,
          completedAt: null,
          tagIds: sortedTexts(tagIds),
          routineId: input.routineId ?? null,
        }),
      );
      return;
    }
    case 'task.patch':
      return patchTask(r, command.taskId, command.patch);
    case 'task.complete': {
      const task = r.find('task', command.taskId);
      const open = subtasksOf(r.live('task'), task.id).filter((sub) => sub.status === 'open');
      const targets = [task, ...open];
      requireConfirmation(command.confirmedIds, targets);
      for (const target of targets) {
        r.write('task', r.touched(target, { status: 'completed', completedAt: r.at }));
      }
      return;
    }
    case 'task.delete': {
      const task = r.find('task', command.taskId);
      const targets = [task, ...subtasksOf(r.live('task'), task.id)];
      requireConfirmation(command.confirmedIds ?? [task.id], targets);
      for (const target of targets) r.write('task', r.deleted(target));
      return;
    }
    case 'list.create':
      r.requireFreshId(command.id);
      r.write(
        'list',
        r.created(command.id, {
          name: command.name,
          archivedAt: null,
          color: command.color ?? null,
        }),
      );
      return;
    case 'list.patch': {
      const list = r.find('list', command.id);
      const { patch } = command;
      const changes: Partial<typeof list> = {};
      if (patch.name !== undefined) changes.name = patch.name;
      changes.color = Object.hasOwn(patch, 'color') ? (patch.color ?? null) : (list.color ?? null);
      if (patch.archived === true) changes.archivedAt = r.at;
      if (patch.archived === false) changes.archivedAt = null;
      r.write('list', r.touched(list, changes));
      return;
    }
    case 'list.delete': {
      const list = r.find('list', command.id);
      const tasks = r.live('task').filter((task) => task.listId === list.id);
      const routines = r.live('routine').filter((routine) => routine.listId === list.id);
      for (const task of tasks)
        r.write('task', r.touched(r.find('task', task.id), { listId: null }));
      for (const routine of routines) {
        r.write('routine', r.touched(r.find('routine', routine.id), { listId: null }));
      }
      r.write('list', r.deleted(list));
      return;
    }
    case 'list.reminder.set':
      return setListReminder(r, command);
    case 'tag.create':
      r.requireFreshId(command.id);
      requireUniqueTagName(r, command.name, null);
      r.write('tag', r.created(command.id, { name: command.name }));
      return;
    case 'tag.patch': {
      const tag = r.find('tag', command.id);
      requireUniqueTagName(r, command.name, tag.id);
      r.write('tag', r.touched(tag, { name: command.name }));
      return;
    }
    case 'tag.delete': {
      const tag = r.find('tag', command.id);
      const carriers = <K extends 'task' | 'routine' | 'note' | 'document'>(kind: K) =>
        r.live(kind).filter((entity) => entity.tagIds.includes(tag.id));
      const tasks = carriers('task');
      const routines = carriers('routine');
      const notes = carriers('note');
      const documents = carriers('document');
      const untag = <K extends 'task' | 'routine' | 'note' | 'document'>(
        kind: K,
        entities: EntityByKind[K][],
      ) => {
        for (const entity of entities) {
          const found = r.find(kind, entity.id);
          const tagIds = found.tagIds.filter((tagId) => tagId !== tag.id);
          r.write(kind, r.touched(found, { tagIds } as Partial<EntityByKind[K]>));
        }
      };
      untag('task', tasks);
      untag('routine', routines);
      untag('note', notes);
      untag('document', documents);
      r.write('tag', r.deleted(tag));
      return;
    }
    case 'reminder.create':
      r.requireFreshId(command.id);
      r.find('task', command.taskId);
      r.write('reminder', r.created(command.id, { taskId: command.taskId, ...command.config }));
      return;
    case 'reminder.patch': {
      const reminder = r.find('reminder', command.id);
      if (reminder.triggerKind === 'list_daily' || reminder.taskId === null) {
        fail('VALIDATION_FAILED');
      }
      r.find('task', reminder.taskId);
      r.write('reminder', r.touched(reminder, command.config));
      return;
    }
    case 'reminder.delete':
      r.write('reminder', r.deleted(r.find('reminder', command.id)));
      return;
    case 'routine.create': {
      const input = command.routine;
      r.requireFreshId(command.id);
      r.findIfSet('list', input.listId);
      if (input.tagIds.length > 0) r.checkTags(input.tagIds);
      r.write('routine', r.created(command.id, input));
      return;
    }
    case 'routine.patch': {
      const routine = r.find('routine', command.id);
      const { patch } = command;
      r.findIfSet('list', patch.listId);
      if (patch.tagIds && patch.tagIds.length > 0) r.checkTags(patch.tagIds);
      const result = r.touched(routine, patch);
      // A routine that breaks its own rules would make the whole document unreadable on the
      // next read, so such a patch is refused here instead.
      if (!RoutineEntity.safeParse(result).success) fail('VALIDATION_FAILED');
      r.write('routine', result);
      return;
    }
    case 'routine.pause':
    case 'routine.resume':
      r.write(
        'routine',
        r.touched(r.find('routine', command.id), { paused: command.type === 'routine.pause' }),
      );
      return;
    case 'routine.delete':
      r.write('routine', r.deleted(r.find('routine', command.id)));
      return;
    case 'note.create': {
      const input = command.note;
      r.requireFreshId(command.id);
      r.findIfSet('noteGroup', input.groupId);
      r.checkTags(input.tagIds);
      const written = input.originalContent ?? input.content;
      const content = input.contentMode === 'verbatim' ? written : input.content;
      if (content.trim() === '') fail('VALIDATION_FAILED');
      const note: NoteEntity = r.created(command.id, {
        ...input,
        title: input.title !== '' ? input.title : titleFromContent(content),
        content,
        originalContent: written,
        formattedContent: input.contentMode === 'format' ? content : input.formattedContent,
      });
      r.write('note', note);
      return;
    }
    case 'note.patch': {
      const note = r.find('note', command.id);
      r.findIfSet('noteGroup', command.patch.groupId);
      if (command.patch.tagIds) r.checkTags(command.patch.tagIds);
      r.write('note', patchContent(r, note, command.patch, false));
      return;
    }
    case 'note.delete':
      r.write('note', r.deleted(r.find('note', command.id)));
      return;
    case 'document.create': {
      const input = command.document;
      r.requireFreshId(command.id);
      r.findIfSet('documentGroup', input.groupId);
      r.findIfSet('document', input.sourceDocumentId);
      r.checkTags(input.tagIds);
      const written = input.originalContent ?? input.content;
      const content = input.contentMode === 'verbatim' ? written : input.content;
      if (content.trim() === '' && input.fileId === null) fail('VALIDATION_FAILED');
      const document: DocumentEntity = r.created(command.id, {
        ...input,
        title: input.title !== '' ? input.title : titleFromContent(content) || 'Document',
        content,
        originalContent: written,
        formattedContent: input.contentMode === 'format' ? content : input.formattedContent,
      });
      r.write('document', document);
      return;
    }
    case 'document.patch': {
      const document = r.find('document', command.id);
      const { patch } = command;
      const touchesText = (
        ['content', 'originalContent', 'formattedContent', 'contentMode'] as const
      ).some((member) => Object.hasOwn(patch, member));
      if (document.fileId !== null && touchesText) fail('DOCUMENT_ORIGINAL_READ_ONLY');
      r.findIfSet('documentGroup', patch.groupId);
      if (patch.tagIds) r.checkTags(patch.tagIds);
      r.write('document', patchContent(r, document, patch, true));
      return;
    }
    case 'document.delete':
      r.write('document', r.deleted(r.find('document', command.id)));
      return;
    case 'noteGroup.create':
    case 'documentGroup.create':
    case 'reminderGroup.create': {
      r.requireFreshId(command.id);
      const kind = command.type.slice(0, command.type.indexOf('.')) as CategoryKind;
      r.write(kind, r.created(command.id, { name: command.name }));
      return;
    }
    case 'noteGroup.patch':
    case 'documentGroup.patch':
    case 'reminderGroup.patch': {
      const kind = command.type.slice(0, command.type.indexOf('.')) as CategoryKind;
      r.write(kind, r.touched(r.find(kind, command.id), { name: command.name }));
      return;
    }
    case 'noteGroup.delete':
    case 'documentGroup.delete':
    case 'reminderGroup.delete': {
      const kind = command.type.slice(0, command.type.indexOf('.')) as CategoryKind;
      const category = r.find(kind, command.id);
      const memberKind = CATEGORY_MEMBERS[kind];
      const members = r.live(memberKind).filter((member) => member.groupId === category.id);
      for (const member of members) {
        const found = r.find(memberKind, member.id);
        r.write(memberKind, r.touched(found, { groupId: null } as Partial<typeof found>));
      }
      r.write(kind, r.deleted(category));
      return;
    }
    case 'reminderEntry.create': {
      r.requireFreshId(command.id);
      r.findIfSet('reminderGroup', command.entry.groupId);
      const entry: ReminderEntry = r.created(command.id, {
        ...command.entry,
        occurrence: 0,
        archivedAt: null,
        completedAt: null,
        lastRenewedAt: null,
      });
      r.write('reminderEntry', entry);
      return;
    }
    case 'reminderEntry.patch': {
      const entry = r.find('reminderEntry', command.id);
      const { patch } = command;
      r.findIfSet('reminderGroup', patch.groupId);
      const scheduleChanged =
        (Object.hasOwn(patch, 'anchorDate') && patch.anchorDate !== entry.anchorDate) ||
        (Object.hasOwn(patch, 'intervalMonths') && patch.intervalMonths !== entry.intervalMonths) ||
        (Object.hasOwn(patch, 'intervalDays') &&
          (patch.intervalDays ?? null) !== (entry.intervalDays ?? null));
      const result = r.touched(
        entry,
        scheduleChanged ? { ...patch, occurrence: 0, completedAt: null } : patch,
      );
      if (!ReminderEntryEntity.safeParse(result).success) fail('VALIDATION_FAILED');
      r.write('reminderEntry', result);
      return;
    }
    case 'reminderEntry.renew': {
      const entry = r.find('reminderEntry', command.id);
      if (
        entry.archivedAt !== null ||
        entry.completedAt !== null ||
        entry.occurrence !== command.occurrence
      ) {
        fail('REMINDER_CHANGED');
      }
      const repeating = (entry.intervalDays ?? null) !== null || entry.intervalMonths !== null;
      const at = r.at;
      const result = r.touched(
        entry,
        repeating
          ? { occurrence: entry.occurrence + 1, completedAt: null, lastRenewedAt: at }
          : { completedAt: at, lastRenewedAt: at },
      );
      if (!ReminderEntryEntity.safeParse(result).success) fail('VALIDATION_FAILED');
      r.write('reminderEntry', result);
      return;
    }
    case 'reminderEntry.archive': {
      const entry = r.find('reminderEntry', command.id);
      r.write('reminderEntry', r.touched(entry, { archivedAt: command.archived ? r.at : null }));
      return;
    }
    case 'reminderEntry.delete':
      r.write('reminderEntry', r.deleted(r.find('reminderEntry', command.id)));
      return;
  }
}

type CategoryKind = 'noteGroup' | 'documentGroup' | 'reminderGroup';
const CATEGORY_MEMBERS = {
  noteGroup: 'note',
  documentGroup: 'document',
  reminderGroup: 'reminderEntry',
} as const;

/** The caller must name exactly the tasks the command reaches, so that none is hit unseen. */
function requireConfirmation(
  confirmedIds: readonly string[],
  targets: readonly TaskEntity[],
): void {
  const confirmed = new Set(confirmedIds);
  if (confirmed.size !== targets.length || targets.some((task) => !confirmed.has(task.id))) {
    fail('SUBTASKS_CHANGED');
  }
}

function patchTask(r: Reducer, taskId: string, patch: TaskPatch): void {
  const task = r.find('task', taskId);
  if (Object.hasOwn(patch, 'listId') && patch.listId !== task.listId) {
    // A task and all its subtasks always share one list.
    const newList = patch.listId ?? null;
    r.findIfSet('list', newList);
    const parent = task.parentTaskId === null ? undefined : r.lookup('task', task.parentTaskId);
    const subtasks = subtasksOf(r.live('task'), task.id);
    if (
      (parent !== undefined && parent.listId !== newList) ||
      subtasks.some((sub) => sub.listId !== newList)
    ) {
      fail('VALIDATION_FAILED');
    }
  }
  if (patch.tagIds) r.checkTags(patch.tagIds);
  if (patch.status === 'completed') {
    if (subtasksOf(r.live('task'), task.id).some((sub) => sub.status === 'open')) {
      fail('SUBTASKS_CHANGED');
    }
  }
  const changes: Partial<TaskEntity> = { ...patch };
  if (patch.tagIds) changes.tagIds = sortedTexts(patch.tagIds);
  if (patch.status === 'completed') changes.completedAt = r.at;
  if (patch.status === 'open') changes.completedAt = null;
  r.write('task', r.touched(task, changes));
}

function setListReminder(
  r: Reducer,
  command: Extract<Command, { type: 'list.reminder.set' }>,
): void {
  r.findIfSet('list', command.listId);
  const existing = r.lookup('reminder', command.id);
  if (
    existing &&
    (existing.userId !== r.userId ||
      existing.triggerKind !== 'list_daily' ||
      existing.listId !== command.listId)
  ) {
    fail('VALIDATION_FAILED');
  }
  const other = r
    .live('reminder')
    .some(
      (reminder) =>
        reminder.id !== command.id &&
        reminder.triggerKind === 'list_daily' &&
        reminder.listId === command.listId,
    );
  if (other) fail('ENTITY_EXISTS');
  if (!existing) r.requireFreshId(command.id);
  const fields = {
    taskId: null,
    triggerKind: 'list_daily' as const,
    fixedTriggerAt: null,
    offsetMinutes: null,
    listId: command.listId,
    dailyTime: command.dailyTime,
    timezone: command.timezone,
    deletedAt: command.enabled ? null : r.at,
  };
  const reminder: ListReminderEntity = existing
    ? r.touched(existing as ListReminderEntity, fields)
    : r.created(command.id, fields);
  r.write('reminder', reminder);
}

function requireUniqueTagName(r: Reducer, name: string, ownId: string | null): void {
  const lower = name.toLocaleLowerCase('en-US');
  const taken = r
    .live('tag')
    .some((tag) => tag.id !== ownId && tag.name.toLocaleLowerCase('en-US') === lower);
  if (taken) fail('TAG_EXISTS');
}

type ContentPatch = {
  title?: string;
  content?: string;
  originalContent?: string;
  formattedContent?: string | null;
  contentMode?: 'verbatim' | 'format';
};

/** Keeps the written text, the shown content and the formatted version consistent. */
function patchContent<T extends NoteEntity | DocumentEntity>(
  r: Reducer,
  entity: T,
  patch: ContentPatch & Partial<T>,
  isDocument: boolean,
): T {
  const written = patch.originalContent ?? patch.content ?? entity.originalContent;
  const mode = patch.contentMode ?? entity.contentMode;
  const content =
    mode === 'verbatim' ? written : (patch.content ?? patch.formattedContent ?? entity.content);
  const hasFile = isDocument && (entity as DocumentEntity).fileId !== null;
  if (content.trim() === '' && !hasFile) fail('VALIDATION_FAILED');
  let title: string;
  if (patch.title === '') {
    title = titleFromContent(content);
    if (isDocument && title === '') title = entity.title;
  } else {
    title = patch.title ?? entity.title;
  }
  const formattedContent =
    mode === 'format'
      ? content
      : Object.hasOwn(patch, 'formattedContent')
        ? (patch.formattedContent ?? null)
        : entity.formattedContent;
  return r.touched(entity, {
    ...patch,
    content,
    contentMode: mode,
    originalContent: written,
    title,
    formattedContent,
  } as Partial<T>);
}
