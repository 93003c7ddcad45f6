// @vitest-environment happy-dom
// Keys typed just before a click on Save (or Apply, Create, Send...) can reach the page after the
// click. In every form, dialog and panel that acts on what a person typed, the last keys of each
// field that takes text (a text field, a date, a time, a number, a select, a rich-text body)
// still reach their field and are in what is saved.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { Editor } from '@tiptap/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EmailSignInDialog, type EmailSignInDialogProps } from '../app/email-signin-dialog';
import { AssistantComposer } from '../assistant/assistant-composer';
import { AssistantNoteForm, AssistantReminderForm } from '../assistant/forms';
import { fakeActions, HOUR_AHEAD } from '../assistant/forms/form-test-support';
import { TaskRoutineForm } from '../assistant/forms/task-routine-form';
import { PromptsDialog } from '../assistant/prompts/prompts-dialog';
import { SUGGESTED_PROMPTS_KEY } from '../assistant/prompts/suggested-prompts';
import { setAssistantFetcher } from '../assistant/request-client';
import { MarkdownEditor } from '../content/markdown-editor';
import { NoteEditor } from '../content/notes/note-editor';
import { ReminderEntryEditor } from '../content/reminders/reminder-entry-editor';
import { TaskEditorForm } from '../content/task-form/task-editor-form';
import { TaskRemindersSection } from '../content/task-form/task-reminders-section';
import { keepKeystrokeOrder } from '../kit/keystroke-order';
import { SearchableSelect } from '../kit/searchable-select';
import { idOf, makeList, makeTask } from '../model/test-fixtures';
import { installEngineEditing } from '../testing/engine-editing';
import { PasswordSettings } from './account/password-settings';
import { ApiPlayground } from './integrations/api-playground';
import { TokenList } from './integrations/token-list';
import { EntityManager } from './manager/entity-manager';
import { fakeController, readyWorkspace } from './manager/manager-test-support';
import { ListNotificationsDialog } from './tasks/list-notifications-dialog';

// The simulated DOM cannot run the sanitiser the rich-text editor loads its text through.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

let stop: () => void = () => {};
let stopEditing: () => void = () => {};
beforeEach(() => {
  stop = keepKeystrokeOrder(window);
  stopEditing = installEngineEditing();
});
afterEach(() => {
  stop();
  stopEditing();
  cleanup();
  setAssistantFetcher(null);
  window.localStorage.clear();
});

/**
 * How a field takes text: typed into with a caret, through the engine's own editing (a number or
 * an email field, whose caret scripts cannot see), by letters (a select), or as rich text.
 */
type How = 'text' | 'engine' | 'select' | 'rich';

interface Field {
  selector: string;
  how: How;
  /** The whole text typed, and what the save must hold for it. */
  typed: string;
  saved: string | RegExp;
  /** How many of the last characters reach the page after the click. */
  late: number;
  /**
   * A value typed in part keeps the save off: the late keys then type over the end of a complete
   * value instead, as when a person corrects a year.
   */
  overtyped?: boolean;
}

const text = (selector: string, extra: Partial<Field> = {}): Field => ({
  selector,
  how: 'text',
  typed: 'Bake bread today',
  saved: 'Bake bread today',
  late: 6,
  ...extra,
});
const date = (selector: string, extra: Partial<Field> = {}): Field => ({
  selector,
  how: 'text',
  typed: '12/03/2026',
  saved: '2026-03-12',
  late: 3,
  ...extra,
});
const time = (selector: string): Field => ({
  selector,
  how: 'text',
  typed: '14:30',
  saved: '14:30',
  late: 2,
});
const body = (selector = '.ProseMirror'): Field => ({
  selector,
  how: 'rich',
  typed: 'Knead well',
  saved: 'Knead well',
  late: 4,
});
const number = (selector: string, typed: string, saved: string | RegExp): Field => ({
  selector,
  how: 'engine',
  typed,
  saved,
  late: 1,
});

interface FormCase {
  /** Renders the form and answers what it has saved so far, as text ('' or '[]' for nothing). */
  open(): Promise<() => string>;
  fields: Record<string, Field>;
  /** The button that saves, applies or sends. */
  save: string | RegExp;
}

const ZONE = 'UTC';
// Wide enough for a busy machine, where the editor's chunk loads slowly and a held save waits
// longer for the page to be idle.
const WAIT = { timeout: 30_000 };
const LIST = idOf(2);
const DATE = '.date-field-input';
const TIME = 'input.time-field';
const TITLE = '.task-editor-title input';

const sentCommands = (fake: ReturnType<typeof fakeController>) => () =>
  JSON.stringify(fake.sent.map((sent) => sent.command));

const onSubmitSpy = () => vi.fn(async (_values: unknown) => {});
const calls = (spy: { mock: { calls: unknown[][] } }) => () => JSON.stringify(spy.mock.calls);
const nothing = (saved: () => string) => ['', '[]'].includes(saved());

const PASSWORD = 'Harbour-Lights-42';
const URL_TYPED = 'https://example.org/after-page';

/** A fetcher that records what it was asked, as text. */
function recordingFetcher(answer: unknown) {
  const asked: unknown[] = [];
  const fetcher = vi.fn(async (path: string, init: RequestInit = {}) => {
    if (init.method === 'POST') asked.push({ path, body: String(init.body ?? '') });
    return new Response(JSON.stringify(answer), { status: 200 });
  });
  return { fetcher, asked: () => (asked.length ? JSON.stringify(asked) : '') };
}

const task = makeTask(idOf(1), {
  title: 'Pay rent',
  listId: LIST,
  due: { kind: 'datetime', at: '2030-01-02T15:00:00.000Z' },
});
const taskWorkspace = () =>
  readyWorkspace({ tasks: [task], lists: [makeList(LIST, { name: 'Home' })], timezone: ZONE });

// The task's reminders with the composer `choice` opens; answers what the controller was sent.
function openTaskReminder(choice: string) {
  const fake = fakeController();
  render(
    <TaskRemindersSection task={task} workspace={taskWorkspace()} controller={fake.controller} />,
  );
  fireEvent.click(screen.getByRole('button', { name: choice }));
  return sentCommands(fake);
}

const editorOf = (element: Element) => (element as Element & { editor?: Editor }).editor;
const loadedEditor = () =>
  waitFor(() => {
    const surface = document.querySelector('.ProseMirror');
    expect(surface && editorOf(surface)).toBeTruthy();
    return editorOf(surface!)!;
  }, WAIT);

/** The rich-text editor alone, answering the Markdown it gives back last. */
async function richText(value: string) {
  const onChange = vi.fn();
  render(<MarkdownEditor value={value} onChange={onChange} label="Body" />);
  const editor = await loadedEditor();
  return { editor, saved: () => String(onChange.mock.calls.at(-1)?.[0] ?? '') };
}

function Composer({ onSend }: { onSend: (text: string) => void }) {
  const [value, setValue] = useState('');
  return (
    <AssistantComposer
      value={value}
      onChange={setValue}
      onSubmit={(event) => {
        event.preventDefault();
        onSend(value);
      }}
    />
  );
}

const FORMS: Record<string, FormCase> = {
  task: {
    async open() {
      const onSubmit = onSubmitSpy();
      render(<TaskEditorForm entity="task" timezone={ZONE} onSubmit={onSubmit} />);
      return calls(onSubmit);
    },
    fields: { title: text(TITLE), date: date(DATE), time: time(TIME), body: body() },
    save: 'Save',
  },
  routine: {
    async open() {
      const onSubmit = onSubmitSpy();
      render(
        <TaskEditorForm
          entity="routine"
          timezone={ZONE}
          initialValues={{ frequency: 'custom' }}
          onSubmit={onSubmit}
        />,
      );
      return calls(onSubmit);
    },
    fields: {
      title: text(TITLE),
      start: date(DATE),
      time: time(TIME),
      'repeat every': number('input[type=number]', '12', '"customInterval":12'),
      body: body(),
    },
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
        fields: { title: text('.note-title-input'), body: body() },
        save: 'Save',
      } satisfies FormCase,
    ]),
  ),
  'note source': {
    async open() {
      const onSave = onSubmitSpy();
      render(
        <NoteEditor
          entity="note"
          groups={[]}
          tags={[]}
          controller={fakeController().controller}
          onClose={() => {}}
          onSave={onSave}
          layout="canvas"
        />,
      );
      fireEvent.click(await screen.findByRole('button', { name: 'Markdown source' }, WAIT));
      return calls(onSave);
    },
    fields: { title: text('.note-title-input'), body: body('.note-source-input') },
    save: 'Save',
  },
  reminder: {
    async open() {
      const fake = fakeController();
      render(
        <ReminderEntryEditor
          controller={fake.controller}
          timezone={ZONE}
          categories={[]}
          initialValues={{ intervalMonths: 18 }}
          inline
          onClose={() => {}}
        />,
      );
      return sentCommands(fake);
    },
    fields: {
      title: text('.reminder-entry-field input[type=text]', { overtyped: true }),
      date: date(DATE, { overtyped: true }),
      'repeat interval': number('.reminder-entry-custom input', '30', '"intervalMonths":30'),
      'days before': number('.reminder-entry-field input[type=number]', '45', '"daysBefore":45'),
      'notify at': time(TIME),
      body: body(),
    },
    save: 'Save',
  },
  'task reminder at a time': {
    async open() {
      return openTaskReminder('Specific time');
    },
    fields: { date: date(DATE), time: time(TIME) },
    save: 'Create',
  },
  'task reminder before the deadline': {
    async open() {
      return openTaskReminder('Before deadline');
    },
    fields: { hours: number('input[type=number]', '25', '"offsetMinutes":1500') },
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
    fields: { time: time(TIME) },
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
    fields: { title: text(TITLE), date: date(DATE), time: time(TIME), body: body() },
    save: 'Save',
  },
  'assistant task search': {
    async open() {
      const actions = fakeActions(() => ({ body: { action: 'find', success: true, items: [] } }));
      render(
        <TaskRoutineForm
          form={{ action: 'find', entity: 'task', formToken: 'tok', expiresAt: HOUR_AHEAD() }}
          lists={[]}
          tags={[]}
          timezone={ZONE}
          getAuthBearer={() => 'token-1'}
          onResult={async () => {}}
          onCancel={() => {}}
        />,
      );
      return () => JSON.stringify(actions.sent.map((sent) => sent.body));
    },
    fields: { query: text('input[type=search]') },
    save: 'Search',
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
    fields: { title: text('.note-title-input'), body: body() },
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
    fields: {
      title: text('.reminder-entry-field input[type=text]', { overtyped: true }),
      date: date(DATE, { overtyped: true }),
      'days before': number('.reminder-entry-field input[type=number]', '45', '"daysBefore":45'),
      time: time(TIME),
      body: body(),
    },
    save: 'Save',
  },
  'link panel': {
    async open() {
      const { editor, saved } = await richText('See After now');
      act(() => void editor.commands.setTextSelection({ from: 5, to: 10 }));
      fireEvent.click(screen.getByRole('button', { name: 'Insert link' }));
      return saved;
    },
    fields: {
      address: text('.editor-link-panel input', {
        typed: URL_TYPED,
        saved: `See [After](${URL_TYPED}) now`,
        late: 10,
      }),
    },
    save: 'Apply',
  },
  'table panel': {
    async open() {
      const { editor, saved } = await richText('Plan');
      act(() => void editor.commands.setTextSelection(5));
      fireEvent.click(screen.getByRole('button', { name: 'Insert table' }));
      return saved;
    },
    fields: {
      // Five data rows under the header: seven table lines with the separator.
      rows: {
        selector: '.editor-table-panel select',
        how: 'select',
        typed: '5',
        saved: /(?:^\|.*\|\n){6}\|.*\|$/m,
        late: 1,
      },
    },
    save: 'Insert',
  },
  'new option of a list': {
    async open() {
      const onCreate = vi.fn(async (_name: string) => {});
      render(
        <SearchableSelect
          label="List"
          options={[{ value: 'a', label: 'Home' }]}
          value="a"
          onChange={() => {}}
          onCreate={onCreate}
        />,
      );
      fireEvent.click(screen.getByRole('button', { name: 'List' }));
      return calls(onCreate);
    },
    fields: { name: text('input[role=combobox]') },
    save: /^Create: /,
  },
  'suggested prompts': {
    async open() {
      render(<PromptsDialog isOpen onClose={() => {}} onSelectPrompt={() => {}} />);
      return () => window.localStorage.getItem(SUGGESTED_PROMPTS_KEY) ?? '';
    },
    fields: { prompt: text('.prompts-dialog input[type=text]') },
    save: 'Add',
  },
  'lists manager': {
    async open() {
      const fake = fakeController();
      render(
        <EntityManager
          kind="list"
          workspace={readyWorkspace()}
          controller={fake.controller}
          onClose={() => {}}
        />,
      );
      fireEvent.click(await screen.findByRole('button', { name: 'Create new list' }, WAIT));
      return sentCommands(fake);
    },
    fields: { name: text('.entity-name-input') },
    save: 'Create',
  },
  'access tokens': {
    async open() {
      const { fetcher, asked } = recordingFetcher({ tokens: [] });
      render(
        <TokenList
          controller={fakeController().controller}
          fetcher={fetcher}
          onCreated={() => {}}
        />,
      );
      return asked;
    },
    fields: { name: text('#token-name') },
    save: 'Generate Token',
  },
  'api playground': {
    async open() {
      const { fetcher, asked } = recordingFetcher({});
      render(
        <ApiPlayground
          controller={fakeController().controller}
          fetcher={fetcher}
          token="tvr_1"
          onTokenChange={() => {}}
        />,
      );
      fireEvent.click(screen.getByRole('button', { name: 'POST Create Task' }));
      return asked;
    },
    fields: { payload: text('.api-playground-payload') },
    save: 'Send Request',
  },
  'assistant composer': {
    async open() {
      const onSend = vi.fn();
      render(<Composer onSend={onSend} />);
      return calls(onSend);
    },
    fields: { message: text('.ai-bar-input') },
    save: 'Send',
  },
  'sign-in dialog': {
    async open() {
      const submitPassword = vi.fn(async (_email: string, _password: string) => false);
      const session = {
        closeSignIn: () => {},
        signOutInstead: () => {},
        browserSignIn: async () => {},
        submitPassword,
      } as unknown as EmailSignInDialogProps['session'];
      const view = {
        workspace: readyWorkspace(),
        signIn: { busy: false, error: '', dialogOpen: true, again: false, offerSignOut: false },
      } as unknown as EmailSignInDialogProps['view'];
      render(<EmailSignInDialog session={session} view={view} />);
      return calls(submitPassword);
    },
    fields: {
      email: text('input[name=email]', {
        how: 'engine',
        typed: 'ada@talvor.example',
        saved: 'ada@talvor.example',
      }),
      password: text('input[name=password]', { typed: PASSWORD, saved: PASSWORD }),
    },
    save: 'Sign in',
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
    fields: { password: text('input[name=password]', { typed: PASSWORD, saved: PASSWORD }) },
    save: 'Save password',
  },
};

const element = (selector: string) => {
  const found = document.querySelector<HTMLElement>(selector);
  expect(found, selector).toBeTruthy();
  return found!;
};

/**
 * Puts `value` in the field as typing would leave it, the focus in it and the caret at its end, or
 * the last `selected` characters selected.
 */
async function typeInto(field: Field, value: string, selected = 0) {
  if (field.how === 'rich') {
    const surface = await waitFor(() => {
      const found = element(field.selector);
      expect(editorOf(found)).toBeTruthy();
      return found;
    }, WAIT);
    const editor = editorOf(surface)!;
    act(() => {
      editor.chain().selectAll().insertContent(value).run();
      editor.commands.selectTextblockEnd();
    });
    surface.focus();
    return;
  }
  const input = (await waitFor(() => element(field.selector), WAIT)) as HTMLInputElement;
  if (field.how === 'select') {
    input.focus();
    return;
  }
  fireEvent.change(input, { target: { value } });
  input.focus();
  if (field.how === 'text') input.setSelectionRange(value.length - selected, value.length);
}

const ROWS = Object.entries(FORMS).flatMap(([name, form]) =>
  Object.keys(form.fields).map((field) => [name, field] as const),
);

describe('a save started by a click', () => {
  it.each(ROWS)(
    'in the %s keeps the late keys of its %s',
    async (name, fieldName) => {
      const form = FORMS[name];
      const saved = await form.open();
      const fields = Object.entries(form.fields);
      for (const [other, field] of fields) {
        if (other !== fieldName) await typeInto(field, field.typed);
      }
      const field = form.fields[fieldName];
      const start = field.typed.slice(0, -field.late);
      if (field.overtyped) await typeInto(field, start + '1'.repeat(field.late), field.late);
      else await typeInto(field, start);
      // Made now, so stamped before the press; they reach the page only after the click.
      const late = [...field.typed.slice(-field.late)].flatMap((key) =>
        ['keydown', 'keyup'].map(
          (type) => new KeyboardEvent(type, { key, bubbles: true, cancelable: true }),
        ),
      );
      const save = await screen.findByRole('button', { name: form.save, hidden: true }, WAIT);
      await waitFor(() => expect((save as HTMLButtonElement).disabled).toBe(false), WAIT);
      fireEvent.pointerDown(save);
      save.focus();
      fireEvent.click(save);
      setTimeout(() => {
        for (const event of late) (document.activeElement ?? document.body).dispatchEvent(event);
      }, 0);
      await waitFor(() => expect(nothing(saved)).toBe(false), WAIT);
      const text = saved();
      for (const [each, { saved: expected }] of fields) {
        if (typeof expected === 'string') expect(text, each).toContain(expected);
        else expect(text, each).toMatch(expected);
      }
      expect(
        late.filter((event) => event.type === 'keydown').every((event) => event.defaultPrevented),
      ).toBe(true);
    },
    120_000,
  );
});
