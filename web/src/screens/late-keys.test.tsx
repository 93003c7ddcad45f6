// @vitest-environment happy-dom
// Keys typed just before a click on Save can reach the page after the click. In every form that
// saves what a person typed, the last keys of a text field, a date, a time and a rich-text body
// still reach their field and are in what is saved.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { Editor } from '@tiptap/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AssistantNoteForm, AssistantReminderForm } from '../assistant/forms';
import { fakeActions, HOUR_AHEAD } from '../assistant/forms/form-test-support';
import { TaskRoutineForm } from '../assistant/forms/task-routine-form';
import { setAssistantFetcher } from '../assistant/request-client';
import { NoteEditor } from '../content/notes/note-editor';
import { ReminderEntryEditor } from '../content/reminders/reminder-entry-editor';
import { TaskEditorForm } from '../content/task-form/task-editor-form';
import { TaskRemindersSection } from '../content/task-form/task-reminders-section';
import { keepKeystrokeOrder } from '../kit/keystroke-order';
import { idOf, makeList, makeTask } from '../model/test-fixtures';
import { PasswordSettings } from './account/password-settings';
import { fakeController, readyWorkspace } from './manager/manager-test-support';
import { ListNotificationsDialog } from './tasks/list-notifications-dialog';

// The simulated DOM cannot run the sanitiser the rich-text editor loads its text through.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

let stop: () => void = () => {};
beforeEach(() => {
  stop = keepKeystrokeOrder(window);
});
afterEach(() => {
  stop();
  cleanup();
  setAssistantFetcher(null);
});

type Kind = 'text' | 'date' | 'time' | 'body';

// What each kind of field ends up holding, as typed and as saved.
const TYPED: Record<Kind, string> = {
  text: 'Bake bread today',
  date: '12/03/2026',
  time: '14:30',
  body: 'Knead well',
};
const SAVED: Record<Kind, string> = {
  text: 'Bake bread today',
  date: '2026-03-12',
  time: '14:30',
  body: 'Knead well',
};
// How many of the last characters reach the page after the click.
const LATE: Record<Kind, number> = { text: 6, date: 3, time: 2, body: 4 };

interface FormCase {
  /** Renders the form and answers what it has saved so far, as text. */
  open(): Promise<() => string>;
  /** The field of each kind the form has. */
  fields: Partial<Record<Kind, string>>;
  save: string;
  /** Other texts than the usual, as typed and as saved. */
  typed?: Partial<Record<Kind, string>>;
  /**
   * Kinds of field whose value, typed in part, keeps Save off: there the late keys type over
   * the end of a complete value instead, as when a person corrects a year.
   */
  overtyped?: Kind[];
}

const ZONE = 'UTC';
// Wide enough for a busy machine, where the editor's chunk loads slowly and a held save waits
// longer for the page to be idle.
const WAIT = { timeout: 30_000 };
const LIST = idOf(2);
const DATE = '.date-field-input';
const TIME = 'input.time-field';
const BODY = '.ProseMirror';

const sentCommands = (fake: ReturnType<typeof fakeController>) => () =>
  JSON.stringify(fake.sent.map((sent) => sent.command));

const onSubmitSpy = () => vi.fn(async (_values: unknown) => {});
const calls = (spy: { mock: { calls: unknown[][] } }) => () => JSON.stringify(spy.mock.calls);

const PASSWORD = 'Harbour-Lights-42';

const FORMS: Record<string, FormCase> = {
  task: {
    async open() {
      const onSubmit = onSubmitSpy();
      render(<TaskEditorForm entity="task" timezone={ZONE} onSubmit={onSubmit} />);
      return calls(onSubmit);
    },
    fields: { text: '.task-editor-title input', date: DATE, time: TIME, body: BODY },
    save: 'Save',
  },
  routine: {
    async open() {
      const onSubmit = onSubmitSpy();
      render(<TaskEditorForm entity="routine" timezone={ZONE} onSubmit={onSubmit} />);
      return calls(onSubmit);
    },
    fields: { text: '.task-editor-title input', date: DATE, time: TIME, body: BODY },
    save: 'Save',
  },
  ...Object.fromEntries(
    (['note', 'document'] as const).map((entity) => [
      entity,
      {
        async open() {
          const onSave = onSubmitSpy();
          render(
            <NoteEditor
              entity={entity}
              groups={[]}
              tags={[]}
              controller={fakeController().controller}
              onClose={() => {}}
              onSave={onSave}
              layout="canvas"
            />,
          );
          return calls(onSave);
        },
        fields: { text: '.note-title-input', body: BODY },
        save: 'Save',
      } satisfies FormCase,
    ]),
  ),
  reminder: {
    async open() {
      const fake = fakeController();
      render(
        <ReminderEntryEditor
          controller={fake.controller}
          timezone={ZONE}
          categories={[]}
          inline
          onClose={() => {}}
        />,
      );
      return sentCommands(fake);
    },
    fields: { text: '.reminder-entry-field input[type=text]', date: DATE, time: TIME, body: BODY },
    save: 'Save',
    overtyped: ['text', 'date'],
  },
  'task reminder': {
    async open() {
      const fake = fakeController();
      const task = makeTask(idOf(1), { title: 'Pay rent', listId: LIST });
      const workspace = readyWorkspace({
        tasks: [task],
        lists: [makeList(LIST, { name: 'Home' })],
        timezone: ZONE,
      });
      render(
        <TaskRemindersSection task={task} workspace={workspace} controller={fake.controller} />,
      );
      fireEvent.click(screen.getByRole('button', { name: 'Specific time' }));
      return sentCommands(fake);
    },
    fields: { date: DATE, time: TIME },
    save: 'Create',
  },
  'list notifications': {
    async open() {
      const fake = fakeController();
      render(
        <ListNotificationsDialog
          scope={{ id: null, name: 'My tasks' }}
          workspace={readyWorkspace({ timezone: ZONE })}
          controller={fake.controller}
          onClose={() => {}}
        />,
      );
      fireEvent.click(screen.getByRole('switch'));
      return sentCommands(fake);
    },
    fields: { time: TIME },
    save: 'Save',
  },
  'assistant task': {
    async open() {
      const actions = fakeActions(() => ({ body: { action: 'add', success: true, saved: true } }));
      render(
        <TaskRoutineForm
          form={{ action: 'create', entity: 'task', formToken: 'tok', expiresAt: HOUR_AHEAD() }}
          lists={[makeList(LIST, { name: 'Home' })]}
          tags={[]}
          timezone={ZONE}
          getAuthBearer={() => 'token-1'}
          onResult={async () => {}}
          onCancel={() => {}}
        />,
      );
      return () => JSON.stringify(actions.sent.map((sent) => sent.body));
    },
    fields: { text: '.task-editor-title input', date: DATE, time: TIME, body: BODY },
    save: 'Save',
  },
  'assistant note': {
    async open() {
      const actions = fakeActions(() => ({ body: { action: 'add', success: true, saved: true } }));
      render(
        <AssistantNoteForm
          form={{ action: 'create', entity: 'note', formToken: 'tok', expiresAt: HOUR_AHEAD() }}
          controller={fakeController().controller}
          noteGroups={[]}
          tags={[]}
          getAuthBearer={() => 'token-1'}
          inline={false}
          onResult={async () => {}}
        />,
      );
      return () => JSON.stringify(actions.sent.map((sent) => sent.body));
    },
    fields: { text: '.note-title-input', body: BODY },
    save: 'Save',
  },
  'assistant reminder': {
    async open() {
      const actions = fakeActions(() => ({ body: { action: 'add', success: true, saved: true } }));
      render(
        <AssistantReminderForm
          form={{
            action: 'create',
            entity: 'reminder',
            formToken: 'tok',
            expiresAt: HOUR_AHEAD(),
          }}
          controller={fakeController().controller}
          timezone={ZONE}
          reminderGroups={[]}
          inline={false}
          onResult={async () => {}}
        />,
      );
      fireEvent.click(screen.getByRole('button', { name: 'Create reminder' }));
      return () => JSON.stringify(actions.sent.map((sent) => sent.body));
    },
    fields: { text: '.reminder-entry-field input[type=text]', date: DATE, time: TIME, body: BODY },
    save: 'Save',
    overtyped: ['text', 'date'],
  },
  'account password': {
    async open() {
      const posts: unknown[] = [];
      const status = { hasPassword: false, canSetPassword: true, verificationRequired: false };
      const fetcher = vi.fn(async (_path: string, init: RequestInit = {}) => {
        if (init.method === 'POST') posts.push(JSON.parse(String(init.body)));
        return new Response(JSON.stringify(status), { status: 200 });
      });
      render(
        <PasswordSettings
          email="ada@talvor.example"
          controller={{ signIn: () => {}, signInLabel: 'Sign in', getAuthToken: async () => 't' }}
          fetcher={fetcher}
        />,
      );
      fireEvent.click(await screen.findByRole('button', { name: 'Set password' }, WAIT));
      // The confirmation is typed in full; what reaches the other field late must match it.
      fireEvent.change(document.querySelector('input[name=confirmation]')!, {
        target: { value: PASSWORD },
      });
      return () => JSON.stringify(posts);
    },
    fields: { text: 'input[name=password]' },
    save: 'Save password',
    typed: { text: PASSWORD },
  },
};

const field = (selector: string) => {
  const element = document.querySelector<HTMLElement>(selector);
  expect(element, selector).toBeTruthy();
  return element!;
};

/** The rich-text editor behind `element`, once it has loaded. */
const editorOf = (element: HTMLElement) => (element as HTMLElement & { editor?: Editor }).editor;

/**
 * Puts `text` in the field as typing would leave it, the focus in it and the caret at its end, or
 * the last `selected` characters selected.
 */
async function typeInto(kind: Kind, selector: string, text: string, selected = 0) {
  if (kind === 'body') {
    const surface = await waitFor(() => {
      const element = field(selector);
      expect(editorOf(element)).toBeTruthy();
      return element;
    }, WAIT);
    const editor = editorOf(surface)!;
    act(() => {
      editor.chain().selectAll().insertContent(text).run();
      editor.commands.selectTextblockEnd();
    });
    surface.focus();
    return;
  }
  const input = field(selector) as HTMLInputElement;
  fireEvent.change(input, { target: { value: text } });
  input.focus();
  input.setSelectionRange(text.length - selected, text.length);
}

const ROWS = Object.entries(FORMS).flatMap(([name, form]) =>
  (Object.keys(form.fields) as Kind[]).map((kind) => [name, kind] as const),
);

describe('a save started by a click', () => {
  it.each(ROWS)(
    'in the %s form keeps the late keys of its %s field',
    async (name, kind) => {
      const form = FORMS[name];
      const saved = await form.open();
      const fields = Object.entries(form.fields) as [Kind, string][];
      const typedOf = (each: Kind) => form.typed?.[each] ?? TYPED[each];
      for (const [other, selector] of fields) {
        if (other !== kind) await typeInto(other, selector, typedOf(other));
      }
      const typed = typedOf(kind);
      const start = typed.slice(0, -LATE[kind]);
      if (form.overtyped?.includes(kind)) {
        await typeInto(kind, form.fields[kind]!, start + '1'.repeat(LATE[kind]), LATE[kind]);
      } else {
        await typeInto(kind, form.fields[kind]!, start);
      }
      // Made now, so stamped before the press; they reach the page only after the click.
      const late = [...typed.slice(-LATE[kind])].flatMap((key) =>
        ['keydown', 'keyup'].map(
          (type) => new KeyboardEvent(type, { key, bubbles: true, cancelable: true }),
        ),
      );
      const save = await screen.findByRole('button', { name: form.save }, WAIT);
      await waitFor(() => expect((save as HTMLButtonElement).disabled).toBe(false), WAIT);
      fireEvent.pointerDown(save);
      save.focus();
      fireEvent.click(save);
      setTimeout(() => {
        for (const event of late) (document.activeElement ?? document.body).dispatchEvent(event);
      }, 0);
      await waitFor(() => expect(saved()).not.toBe('[]'), WAIT);
      const text = saved();
      for (const [each] of fields) expect(text, each).toContain(form.typed?.[each] ?? SAVED[each]);
      expect(
        late.filter((event) => event.type === 'keydown').every((event) => event.defaultPrevented),
      ).toBe(true);
    },
    120_000,
  );
});
