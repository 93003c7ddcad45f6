// The run of one local change: commands collected on a working copy of the projection, names
// turned into ids, then everything committed in order under ids derived from the operation id.

import {
  applyCommand,
  millisToTimestamp,
  normalizeTagNames,
  type Projection,
  type UnifiedAction,
} from '../model';
import {
  deriveReminderId,
  fail,
  live,
  sameName,
  type ExecutorContext,
  type ItemType,
  type Loose,
} from './local-action-support';

interface Collected {
  command: Loose;
  suffix: string;
  baseRevisions: Record<string, number>;
  touched: string[];
}

export class ActionRun {
  readonly collected: Collected[] = [];

  constructor(
    readonly action: UnifiedAction,
    readonly context: ExecutorContext,
    readonly working: Projection,
  ) {}

  /** Collects a command and applies it to the working copy, so later steps see its effect. */
  collect(command: Loose, suffix: string, baseRevisions: Record<string, number>, apply = true) {
    let touched: string[] = [];
    if (apply) {
      touched = applyCommand(
        this.working,
        command,
        this.context.userId,
        millisToTimestamp(this.context.now),
      ).map((snapshot) => snapshot.entity.id);
    }
    this.collected.push({ command, suffix, baseRevisions, touched });
  }

  async commitAll(operationKey: (suffix: string) => string): Promise<void> {
    const touched = new Set<string>();
    for (const item of this.collected) {
      let baseRevisions = item.baseRevisions;
      if (Object.keys(baseRevisions).some((id) => touched.has(id))) {
        const current = await this.context.snapshot();
        const revisions = new Map<string, number>();
        for (const array of Object.values(current) as { id: string; revision: number }[][]) {
          for (const entity of array ?? []) revisions.set(entity.id, entity.revision);
        }
        baseRevisions = Object.fromEntries(
          Object.entries(baseRevisions).map(([id, revision]) => [
            id,
            touched.has(id) ? (revisions.get(id) ?? 0) : revision,
          ]),
        );
      }
      await this.context.commit(
        item.command,
        await deriveReminderId(operationKey(item.suffix)),
        baseRevisions,
      );
      for (const id of item.touched) touched.add(id);
      for (const id of Object.keys(item.baseRevisions)) touched.add(id);
    }
  }
}

export async function resolveNames(
  run: ActionRun,
  data: Loose,
  type: ItemType,
  operationId: string,
): Promise<void> {
  const projection = run.working;
  if (Array.isArray(data.tags)) {
    const names = normalizeTagNames(data.tags as string[]);
    const tagIds: string[] = [];
    for (const [index, name] of names.entries()) {
      const found = live(projection.tags).filter((tag) => sameName(tag.name, name));
      if (found.length > 1) fail('TAG_NOT_FOUND_OR_AMBIGUOUS');
      if (found.length === 1) {
        tagIds.push(found[0].id);
        continue;
      }
      const id = await deriveReminderId(`${type}:${operationId}:tag:${index}`, true);
      run.collect({ type: 'tag.create', id, name }, `tag:${index}`, {});
      tagIds.push(id);
    }
    data.tagIds = tagIds;
    delete data.tags;
  }
  if (typeof data.group === 'string') {
    const groups = type === 'document' ? projection.documentGroups : projection.noteGroups;
    const found = live(groups ?? []).filter((group) => sameName(group.name, data.group as string));
    if (found.length !== 1) fail('CATEGORY_LIST_OR_TAG_NOT_FOUND_OR_AMBIGUOUS');
    data.groupId = found[0].id;
    delete data.group;
  }
  const listName = data.list ?? data.listName ?? data.list_name;
  if (typeof listName === 'string') {
    const found = live(projection.lists).filter((list) => sameName(list.name, listName));
    if (found.length !== 1) fail('CATEGORY_LIST_OR_TAG_NOT_FOUND_OR_AMBIGUOUS');
    data.listId = found[0].id;
  }
  delete data.list;
  delete data.listName;
  delete data.list_name;
}
