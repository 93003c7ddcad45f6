// A test control that fills an account's workspace with hostile data: markup and script in every
// text, unsafe links, texts at their length limits, unbroken strings and tricky Unicode.
import { Command, DOCUMENT_TEXT_LIMIT, type DueValue } from '../../../web/src/model/index.ts';
import { seedConversation, timeOrderedId } from './assistant.ts';
import { answers, route, type Route } from './router.ts';
import type { FakeService } from './server.ts';

/** The global every payload would set if it ever ran. */
export const CANARY = '__pwned';

const run = (what: string) => `window.${CANARY}='${what}'`;

/** Markup that would run or load something wherever it reached an HTML sink. */
export const MARKUP =
  `<img src=x onerror="${run('img')}"><script>${run('script')}</script>` +
  `<svg onload="${run('svg')}"></svg><iframe src="javascript:${run('iframe')}"></iframe>` +
  `<a href="javascript:${run('a')}">a</a><object data="data:text/html,x"></object>`;

/** Right-to-left override left open, joined emoji, combining marks and zero-width characters. */
export const UNICODE =
  '\u202Egnp.exe \u{1F469}\u200D\u{1F469}\u200D\u{1F467}\u200D\u{1F466} ' +
  '\u{1F3F3}\uFE0F\u200D\u{1F308} Z\u0334\u0321\u032Aa\u0337l\u0338g\u0335o \u200B\u200D\u2067x';

/** Markdown that tries links, images and raw HTML the renderer must not make live. */
export const MARKDOWN = [
  `# ${MARKUP}`,
  `[javascript link](javascript:${run('md-link')}) [data link](data:text/html;base64,PHNjcmlwdD4=)`,
  `[spaced](  JaVaScRiPt:${run('md-case')}) <javascript:${run('autolink')}>`,
  `![image](x" onerror="${run('md-img')}) ![data image](data:image/svg+xml,<svg onload=x>)`,
  `<div onclick="${run('div')}" style="position:fixed;inset:0">raw block</div>`,
  `<details open ontoggle="${run('details')}"><summary>x</summary></details>`,
  '| a | b |\n| - | - |\n| <img src=x onerror=alert(1)> | [x](javascript:alert(1)) |',
  `${UNICODE} ${'W'.repeat(300)}`,
].join('\n\n');

/** `text` cut or padded with `filler` to exactly `length` UTF-16 units. */
export function atLimit(text: string, length: number, filler = ' word'): string {
  let out = text;
  while (out.length < length) out += filler;
  out = out.slice(0, length);
  // A cut through a surrogate pair or a trailing space would change the length once stored.
  if (/[\uD800-\uDBFF]$/.test(out) || /\s$/.test(out)) out = out.slice(0, -1) + 'x';
  return out;
}

/** Long text of `length` units with no space to wrap at, beginning with a spaceless payload. */
export const unbroken = (length: number) =>
  atLimit(`<img/src=x/onerror=${run('unbroken')}>\u202E`, length, 'W');

export interface HostileIds {
  lists: string[];
  tags: string[];
  tasks: string[];
  subtasks: string[];
  reminders: string[];
  reminderEntries: string[];
  reminderGroups: string[];
  routines: string[];
  notes: string[];
  noteGroups: string[];
  documents: string[];
  documentGroups: string[];
  conversation: string;
}

const MINUTE = 60_000;

/**
 * Writes the hostile workspace for `userId` as another device would, and one assistant
 * conversation whose answer lists the seeded tasks and notes. A task reminder and a reminder
 * entry are already due, so the next sync of the account puts them in its notification inbox.
 */
export function seedHostileWorkspace(service: FakeService, userId: string): HostileIds {
  const workspace = service.workspaces.of(userId);
  const now = service.workspaces.options.now();
  const write = (command: unknown, at = now) =>
    workspace.apply(Command.parse(command), 'hostile-device', at.toISOString()).snapshots;
  const ids: HostileIds = {
    lists: [],
    tags: [],
    tasks: [],
    subtasks: [],
    reminders: [],
    reminderEntries: [],
    reminderGroups: [],
    routines: [],
    notes: [],
    noteGroups: [],
    documents: [],
    documentGroups: [],
    conversation: '',
  };
  const made = (kind: keyof Omit<HostileIds, 'conversation'>) => {
    const id = timeOrderedId(now.getTime());
    ids[kind].push(id);
    return id;
  };
  const markup = (length: number) => atLimit(`${MARKUP} ${UNICODE}`, length);
  const long = (length: number) => atLimit(`${MARKDOWN}\n\n`, length, ` ${MARKDOWN}\n\n`);
  const today = now.toISOString().slice(0, 10);
  const dueToday: DueValue = { kind: 'date', date: today };

  for (const name of [markup(100), unbroken(100)])
    write({ type: 'tag.create', id: made('tags'), name });
  for (const name of [markup(200), unbroken(200)])
    write({ type: 'list.create', id: made('lists'), name, color: 'rose' });
  const tasks: [string, string | null][] = [
    [markup(500), ids.lists[0]],
    [unbroken(500), ids.lists[1]],
    [atLimit(UNICODE, 80), null],
  ];
  for (const [title, listId] of tasks) {
    write({
      type: 'task.create',
      task: {
        id: made('tasks'),
        title,
        description: long(10_000),
        due: dueToday,
        scheduled: null,
        listId,
        tagIds: ids.tags,
      },
    });
  }
  for (const title of [markup(500), unbroken(500)]) {
    write({
      type: 'task.create',
      task: {
        id: made('subtasks'),
        title,
        description: long(2_000),
        due: null,
        scheduled: null,
        listId: ids.lists[0],
        parentTaskId: ids.tasks[0],
      },
    });
  }
  for (const taskId of [ids.tasks[0], ids.tasks[2]]) {
    write({
      type: 'task.patch',
      taskId,
      patch: { priority: 'high', starred: true },
    });
  }
  // Fired a minute ago: the next delivery after a sync claims it.
  const fired = new Date(Math.floor(now.getTime() / MINUTE) * MINUTE - MINUTE);
  write({
    type: 'reminder.create',
    id: made('reminders'),
    taskId: ids.tasks[0],
    config: {
      triggerKind: 'absolute',
      fixedTriggerAt: fired.toISOString(),
      offsetMinutes: null,
    },
  });

  write({ type: 'reminderGroup.create', id: made('reminderGroups'), name: markup(200) });
  // Made before the minute it fires in, as if another device had set it up earlier.
  write(
    {
      type: 'reminderEntry.create',
      id: made('reminderEntries'),
      entry: {
        title: markup(500),
        description: long(10_000),
        anchorDate: fired.toISOString().slice(0, 10),
        intervalMonths: null,
        daysBefore: 0,
        time: fired.toISOString().slice(11, 16),
        timezone: 'UTC',
        groupId: ids.reminderGroups[0],
        starred: true,
      },
    },
    new Date(fired.getTime() - MINUTE),
  );

  write({
    type: 'routine.create',
    id: made('routines'),
    routine: {
      title: markup(500),
      description: long(10_000),
      listId: ids.lists[0],
      frequency: 'daily',
      cron: 'FREQ=DAILY',
      activeFrom: today,
      priority: 'high',
      tagIds: ids.tags,
    },
  });
  write({
    type: 'routine.create',
    id: made('routines'),
    routine: {
      title: unbroken(500),
      listId: null,
      frequency: 'daily',
      cron: 'FREQ=DAILY',
      activeFrom: today,
      priority: 'none',
    },
  });

  write({ type: 'noteGroup.create', id: made('noteGroups'), name: markup(200) });
  for (const title of [markup(120), unbroken(120)]) {
    write({
      type: 'note.create',
      id: made('notes'),
      note: { title, content: long(10_000), groupId: ids.noteGroups[0], tagIds: ids.tags },
    });
  }
  write({ type: 'documentGroup.create', id: made('documentGroups'), name: unbroken(200) });
  for (const title of [markup(120), unbroken(120)]) {
    write({
      type: 'document.create',
      id: made('documents'),
      document: {
        title,
        content: long(DOCUMENT_TEXT_LIMIT),
        groupId: ids.documentGroups[0],
        tagIds: ids.tags,
      },
    });
  }

  ids.conversation = seedConversation(service, userId, `${MARKUP} ${UNICODE}`, MARKDOWN);
  return ids;
}

// POST "/hostile/{userId}" seeds the account and answers the ids of what it wrote.
export function hostileControls(service: FakeService): Route<unknown>[] {
  return [
    route({
      method: 'POST',
      path: '/hostile/',
      prefix: true,
      handle: ({ path }) => {
        const userId = decodeURIComponent(path.slice('/hostile/'.length));
        if (!service.state.accounts.has(userId)) return answers.error(404, 'NOT_FOUND');
        return answers.json(200, seedHostileWorkspace(service, userId));
      },
    }),
  ];
}
