// @vitest-environment happy-dom
// Every button of a form, dialog or panel that holds a field waits, when pressed, for the keys
// typed just before the press (it carries the after-typing mark, or submits its form), or is
// named here with the reason it need not: it acts on nothing typed, or it discards or overwrites
// what was typed (the keys then no longer have a place and are dropped). A button added to such a
// surface without either fails here.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { Editor } from '@tiptap/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EmailSignInDialog, type EmailSignInDialogProps } from '../app/email-signin-dialog';
import { KeyboardShortcutsDialog } from '../app/keyboard-shortcuts-dialog';
import { AssistantComposer } from '../assistant/assistant-composer';
import { ConversationList } from '../assistant/conversations/conversation-list';
import { AssistantNoteForm, AssistantReminderForm } from '../assistant/forms';
import { fakeActions, HOUR_AHEAD } from '../assistant/forms/form-test-support';
import { ProposalEditor } from '../assistant/forms/proposal-editor';
import { TaskEditCanvas } from '../assistant/forms/task-edit-canvas';
import { TaskRoutineForm } from '../assistant/forms/task-routine-form';
import { PromptsDialog } from '../assistant/prompts/prompts-dialog';
import { setAssistantFetcher } from '../assistant/request-client';
import { MarkdownEditor } from '../content/markdown-editor';
import { NoteEditor } from '../content/notes/note-editor';
import { ReminderEntryEditor } from '../content/reminders/reminder-entry-editor';
import { RoutineEditorModal } from '../content/task-form/routine-editor-modal';
import { TaskEditorForm } from '../content/task-form/task-editor-form';
import { TaskRemindersSection } from '../content/task-form/task-reminders-section';
import { AFTER_TYPING } from '../kit/keystroke-order';
import { PageSearch } from '../kit/page-header';
import { SearchableSelect } from '../kit/searchable-select';
import { TagPicker } from '../kit/tag-picker';
import { idOf, makeList, makeReminderEntry, makeTask } from '../model/test-fixtures';
import { PasswordSettings } from './account/password-settings';
import { AccountSettingsView } from './account/account-settings-view';
import { GuideHelpView } from './guide/guide-help-view';
import { ApiPlayground } from './integrations/api-playground';
import { TokenList } from './integrations/token-list';
import { EntityManager } from './manager/entity-manager';
import { HeaderSearch } from './manager/header-search';
import { fakeController, readyWorkspace } from './manager/manager-test-support';
import { ListNotificationsDialog } from './tasks/list-notifications-dialog';

vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

afterEach(() => {
  cleanup();
  setAssistantFetcher(null);
  window.localStorage.clear();
});

const ZONE = 'UTC';
const LIST = idOf(2);
const WAIT = { timeout: 30_000 };

/** A surface of the interface, shown as a person has it open, with the buttons it then shows. */
interface Surface {
  open(): Promise<void>;
}

/** Opens every "Show more" disclosure, so that the fields inside are there too. */
const showMore = () => {
  for (const details of document.querySelectorAll('details')) details.open = true;
};

const click = async (name: string | RegExp) => {
  const button = await screen.findByRole('button', { name, hidden: true }, WAIT);
  await act(async () => {
    fireEvent.click(button);
  });
};

const editorLoaded = () =>
  waitFor(() => {
    const surface = document.querySelector<HTMLElement & { editor?: Editor }>('.ProseMirror');
    expect(surface?.editor).toBeTruthy();
    return surface!.editor!;
  }, WAIT);

/** Waits for the docked panel of a surface to have opened. */
const panelOpen = () =>
  waitFor(() => expect(document.querySelector('dialog.entity-panel[open]')).not.toBeNull(), WAIT);

const okFetcher = (body: unknown) =>
  vi.fn(async () => new Response(JSON.stringify(body), { status: 200 }));

// A task due at a set time, with its reminders section open on the composer `choice` opens.
async function openTaskReminders(choice: string) {
  const task = makeTask(idOf(1), {
    title: 'Pay rent',
    due: { kind: 'datetime', at: '2030-01-02T15:00:00.000Z' },
  });
  render(
    <TaskRemindersSection
      task={task}
      workspace={readyWorkspace({ tasks: [task] })}
      controller={fakeController().controller}
    />,
  );
  await click(choice);
}

// The assistant's task and routine form for `action`, on both kinds of item.
const renderTaskRoutineForm = (action: 'create' | 'delete') =>
  render(
    <TaskRoutineForm
      form={{ action, entity: 'both', formToken: 'tok', expiresAt: HOUR_AHEAD() }}
      lists={[]}
      tags={[]}
      timezone={ZONE}
      getAuthBearer={() => 'token-1'}
      onResult={async () => {}}
      onCancel={() => {}}
    />,
  );

const SURFACES: Record<string, Surface> = {
  'task form': {
    async open() {
      render(
        <TaskEditorForm
          entity="task"
          timezone={ZONE}
          showEntitySelector
          lists={[makeList(LIST, { name: 'Home' })]}
          onSubmit={async () => {}}
          onCancel={() => {}}
        />,
      );
      showMore();
    },
  },
  'routine form': {
    async open() {
      render(
        <TaskEditorForm
          entity="routine"
          timezone={ZONE}
          initialValues={{ frequency: 'custom' }}
          onSubmit={async () => {}}
          onCancel={() => {}}
        />,
      );
      showMore();
    },
  },
  'task canvas': {
    async open() {
      const task = makeTask(idOf(1), { title: 'Pay rent', listId: LIST });
      render(
        <TaskEditCanvas
          task={task}
          workspace={readyWorkspace({ tasks: [task], lists: [makeList(LIST, { name: 'Home' })] })}
          controller={fakeController().controller}
          onClose={() => {}}
        />,
      );
      await panelOpen();
      showMore();
    },
  },
  'routine canvas': {
    async open() {
      render(
        <RoutineEditorModal
          workspace={readyWorkspace()}
          controller={fakeController().controller}
          layout="canvas"
          inline
          onClose={() => {}}
        />,
      );
    },
  },
  'task reminders, specific time': { open: () => openTaskReminders('Specific time') },
  'task reminders, before deadline': { open: () => openTaskReminders('Before deadline') },
  'reminder editor': {
    async open() {
      render(
        <ReminderEntryEditor
          entry={makeReminderEntry(idOf(3), { title: 'Passport', intervalMonths: 18 })}
          controller={fakeController().controller}
          timezone={ZONE}
          categories={[]}
          onClose={() => {}}
        />,
      );
      await panelOpen();
    },
  },
  'note editor': {
    async open() {
      render(
        <NoteEditor
          entity="note"
          groups={[]}
          tags={[]}
          controller={fakeController().controller}
          onClose={() => {}}
          onSave={async () => {}}
          layout="canvas"
        />,
      );
      await editorLoaded();
    },
  },
  'rich text editor, link panel': {
    async open() {
      render(
        <MarkdownEditor value="[Docs](https://example.com)" onChange={() => {}} label="Body" />,
      );
      const editor = await editorLoaded();
      act(() => void editor.commands.setTextSelection(2));
      await click('Insert link');
    },
  },
  'rich text editor, table panel and actions': {
    async open() {
      render(
        <MarkdownEditor
          value={'| a | b |\n| - | - |\n| 1 | 2 |\n\nAfter'}
          onChange={() => {}}
          label="Body"
        />,
      );
      const editor = await editorLoaded();
      act(() => void editor.commands.setTextSelection(editor.state.doc.content.size - 2));
      await click('Insert table');
      act(() => void editor.commands.setTextSelection(4));
      await screen.findByRole('group', { name: 'Table actions' }, WAIT);
    },
  },
  'list notifications': {
    async open() {
      const lists = Array.from({ length: 25 }, (_, index) =>
        makeList(idOf(100 + index), { name: `List ${index + 1}` }),
      );
      render(
        <ListNotificationsDialog
          scope="all"
          workspace={readyWorkspace({ lists })}
          controller={fakeController().controller}
          onClose={() => {}}
        />,
      );
      await click('Search');
    },
  },
  'assistant task form': {
    async open() {
      fakeActions(() => ({ body: { action: 'add', success: true, saved: true } }));
      renderTaskRoutineForm('create');
      showMore();
    },
  },
  'assistant task search': {
    async open() {
      renderTaskRoutineForm('delete');
    },
  },
  'assistant note search': {
    async open() {
      render(
        <AssistantNoteForm
          form={{ action: 'find', entity: 'note', expiresAt: HOUR_AHEAD() }}
          controller={fakeController().controller}
          noteGroups={[]}
          tags={[]}
          getAuthBearer={() => 'token-1'}
          inline={false}
          onResult={async () => {}}
        />,
      );
    },
  },
  'assistant reminder search': {
    async open() {
      render(
        <AssistantReminderForm
          form={{ action: 'find', entity: 'reminder', expiresAt: HOUR_AHEAD() }}
          controller={fakeController().controller}
          timezone={ZONE}
          reminderGroups={[]}
          inline={false}
          onResult={async () => {}}
        />,
      );
    },
  },
  'assistant reminder status': {
    async open() {
      const entry = makeReminderEntry(idOf(3), { title: 'Passport' });
      render(
        <ProposalEditor
          selection={{ type: 'reminder', id: entry.id }}
          proposal={{
            action: 'update',
            entity: 'reminder',
            id: entry.id,
            revision: entry.revision,
            expiresAt: HOUR_AHEAD(),
            data: { active: false },
          }}
          workspace={readyWorkspace({ reminderEntries: [entry] })}
          controller={fakeController().controller}
          onSaved={() => {}}
        />,
      );
    },
  },
  'assistant composer': {
    async open() {
      render(
        <AssistantComposer
          value="Plan my week"
          onChange={() => {}}
          onSubmit={(event) => event.preventDefault()}
          onQuickAction={() => {}}
        />,
      );
      await click('Actions');
    },
  },
  'suggested prompts': {
    async open() {
      window.localStorage.setItem(
        'talvor_custom_suggested_prompts_v1',
        '["Plan my week","Tidy up"]',
      );
      render(<PromptsDialog isOpen onClose={() => {}} onSelectPrompt={() => {}} />);
      await click('Edit: Plan my week');
    },
  },
  'entity manager': {
    async open() {
      render(
        <EntityManager
          kind="list"
          workspace={readyWorkspace({ lists: [makeList(LIST, { name: 'Home' })] })}
          controller={fakeController().controller}
          onClose={() => {}}
        />,
      );
      await click('Rename list: Home');
    },
  },
  'password settings': {
    async open() {
      const status = { hasPassword: true, canSetPassword: true, verificationRequired: false };
      render(
        <PasswordSettings
          email="ada@talvor.example"
          controller={{ signIn: () => {}, signInLabel: 'Sign in', getAuthToken: async () => 't' }}
          fetcher={okFetcher(status)}
        />,
      );
      await click('Change password');
    },
  },
  'account settings': {
    async open() {
      render(
        <AccountSettingsView
          workspace={readyWorkspace()}
          controller={{ ...fakeController().controller, saveTimezone: async () => {} }}
          fetcher={okFetcher({
            hasPassword: true,
            canSetPassword: true,
            verificationRequired: false,
          })}
        />,
      );
      await click('Timezone');
    },
  },
  'access tokens': {
    async open() {
      render(
        <TokenList
          controller={fakeController().controller}
          fetcher={okFetcher({ tokens: [] })}
          onCreated={() => {}}
        />,
      );
    },
  },
  'api playground': {
    async open() {
      render(
        <ApiPlayground
          controller={fakeController().controller}
          fetcher={okFetcher({})}
          token=""
          onTokenChange={() => {}}
        />,
      );
    },
  },
  'sign-in dialog': {
    async open() {
      const session = {
        closeSignIn: () => {},
        signOutInstead: () => {},
        browserSignIn: async () => {},
        submitPassword: async () => false,
      } as unknown as EmailSignInDialogProps['session'];
      const view = {
        workspace: readyWorkspace(),
        signIn: { busy: false, error: '', dialogOpen: true, again: true, offerSignOut: true },
      } as unknown as EmailSignInDialogProps['view'];
      render(<EmailSignInDialog session={session} view={view} />);
    },
  },
  'keyboard shortcuts': {
    async open() {
      render(<KeyboardShortcutsDialog groups={[]} onClose={() => {}} />);
    },
  },
  'conversation search': {
    async open() {
      render(
        <ConversationList
          sessions={[]}
          activeId=""
          loading={false}
          pendingIds={new Set()}
          onSelect={() => {}}
          onDelete={async () => ({ deleted: [], failed: [] }) as never}
          onSearch={async () => []}
        />,
      );
    },
  },
  'page search': {
    async open() {
      render(<PageSearch value="milk" onChange={() => {}} ariaLabel="Search tasks" />);
    },
  },
  'header search': {
    async open() {
      render(<HeaderSearch value="milk" onChange={() => {}} />);
      await click('Search');
    },
  },
  'guide search': {
    async open() {
      render(<GuideHelpView onStartGuide={() => {}} />);
    },
  },
  'searchable select with create': {
    async open() {
      render(
        <SearchableSelect
          label="List"
          options={[{ value: 'a', label: 'Home' }]}
          value="a"
          onChange={() => {}}
          onCreate={async () => {}}
          onManage={() => {}}
        />,
      );
      await click('List');
      fireEvent.change(screen.getByRole('combobox'), { target: { value: 'Garden' } });
    },
  },
  'tag picker': {
    async open() {
      render(
        <TagPicker
          tags={[{ id: idOf(7), name: 'home', deletedAt: null }]}
          value={[idOf(7)]}
          onToggle={() => {}}
          onCreateTag={async () => {}}
          chips
        />,
      );
      await click('Tags');
    },
  },
};

/** A button's name as a person reads it. */
const nameOf = (button: Element) =>
  (button.getAttribute('aria-label') ?? button.textContent ?? '').replace(/\s+/g, ' ').trim() ||
  button.getAttribute('title') ||
  '(unnamed)';

const held = (button: HTMLButtonElement | HTMLInputElement) =>
  button.hasAttribute(AFTER_TYPING) || (button.type === 'submit' && button.form !== null);

const FIELDS =
  'input:not([type=checkbox]):not([type=radio]):not([type=hidden]), textarea, select, [contenteditable=true]';

// Why these buttons need not wait. Keys typed before a press that reach the page after it go to
// their field whatever the press did, unless the press changed or removed that field: then they
// are dropped, which is what a press that discards or overwrites the text means anyway.
const OPENS = 'opens a list or panel of its own; what it shows does not depend on the text typed';
const DISCARDS = 'discards what was typed';
const OVERWRITES = 'writes a value of its own over what was typed';
const UNREAD = 'reads nothing typed and leaves every field as it is';
const FREE: Record<string, string> = {
  'task form: List': OPENS,
  'task form: Tags': OPENS,
  'task form: Reminder': OPENS,
  'routine form: Frequency': OPENS,
  'routine form: Unit': OPENS,
  'routine form: List': OPENS,
  'routine form: Tags': OPENS,
  'routine form: Reminder': OPENS,
  'task canvas: Starred': UNREAD,
  'task canvas: List': OPENS,
  'task canvas: Tags': OPENS,
  'task canvas: Specific time': `${OPENS} (an empty reminder composer)`,
  'task canvas: Before deadline': `${OPENS} (an empty reminder composer)`,
  'routine canvas: Starred': UNREAD,
  'routine canvas: List': OPENS,
  'routine canvas: Frequency': OPENS,
  'routine canvas: Tags': OPENS,
  'routine canvas: Reminder': OPENS,
  'task reminders, before deadline: At the deadline': OVERWRITES,
  'task reminders, before deadline: 15m before': OVERWRITES,
  'task reminders, before deadline: 1h before': OVERWRITES,
  'task reminders, before deadline: 4h before': OVERWRITES,
  'task reminders, before deadline: 24h (1d) before': OVERWRITES,
  'reminder editor: Starred': UNREAD,
  'reminder editor: Category': OPENS,
  'reminder editor: Repeat': OPENS,
  'note editor: Starred': UNREAD,
  'note editor: Category': OPENS,
  'note editor: Tags': OPENS,
  'rich text editor, link panel: Remove link': `${DISCARDS} (the address) with the link`,
  'rich text editor, link panel: Cancel': DISCARDS,
  'rich text editor, table panel and actions: Cancel': DISCARDS,
  'list notifications: Search': `${OPENS}, or closes the search and clears it (${DISCARDS})`,
  'assistant task form: Starred': UNREAD,
  'assistant task form: List': OPENS,
  'assistant task form: Tags': OPENS,
  'assistant task form: Reminder': OPENS,
  'assistant reminder status: Cancel': DISCARDS,
  'assistant composer: Actions': OPENS,
  'assistant composer: Create task': `${OPENS} (a new form; the composer keeps its text)`,
  'assistant composer: Create note': `${OPENS} (a new form; the composer keeps its text)`,
  'assistant composer: Create reminder': `${OPENS} (a new form; the composer keeps its text)`,
  'assistant composer: Tasks due in the next 3 days': UNREAD,
  'suggested prompts: Reset to Defaults': OVERWRITES,
  'suggested prompts: Tidy up': `sends the stored prompt; ${DISCARDS} in the row being edited`,
  'suggested prompts: Edit: Tidy up': `${OPENS}; ${DISCARDS} in the row being edited`,
  'suggested prompts: Delete: Tidy up': `asks first, then ${DISCARDS}`,
  'entity manager: Search': OPENS,
  'entity manager: List status': OPENS,
  'entity manager: Rename list: Home': OPENS,
  'entity manager: Archive list: Home': UNREAD,
  'entity manager: Delete list: Home': `asks first, then ${DISCARDS}`,
  'password settings: Cancel': DISCARDS,
  'account settings: Change password': OPENS,
  'account settings: Timezone': OPENS,
  'account settings: Date Format': OPENS,
  'account settings: Time Format': OPENS,
  'api playground: GET Tasks': OVERWRITES,
  'api playground: POST Create Task': OVERWRITES,
  'api playground: GET Routines': OVERWRITES,
  'api playground: POST Create Routine': OVERWRITES,
  'api playground: POST AI Action': OVERWRITES,
  'api playground: GET Token Info': OVERWRITES,
  'conversation search: Select conversations': UNREAD,
  'sign-in dialog: Sign out to switch accounts': DISCARDS,
  'sign-in dialog: Continue with Google': `${UNREAD}: the browser asks for the account`,
  'page search: Clear search': OVERWRITES,
  'page search: Search tasks: "milk"': OPENS,
  'header search: Search': OPENS,
  'header search: Clear search': OVERWRITES,
  'guide search: Explore Talvor': UNREAD,
  'searchable select with create: List': OPENS,
  'searchable select with create: Manage': OPENS,
  'tag picker: Remove: home': UNREAD,
  'tag picker: Tags': OPENS,
};

// A dialog that is not open (a confirmation waiting to be asked) shows no buttons.
const shownButtons = () =>
  [
    ...document.querySelectorAll<HTMLButtonElement | HTMLInputElement>(
      'button, input[type=submit], input[type=button]',
    ),
  ].filter((button) => !button.closest('dialog:not([open])'));

describe('buttons beside typed text', () => {
  it.each(Object.keys(SURFACES))(
    'in the %s wait for the keys typed before them, or say why not',
    async (surface) => {
      await SURFACES[surface].open();
      expect(document.querySelector(FIELDS), `${surface} holds a field`).not.toBeNull();
      const unheld = shownButtons()
        .filter((button) => !held(button))
        .map((button) => `${surface}: ${nameOf(button)}`)
        .filter((name) => !FREE[name] && !/^guide search: Start guide: /.test(name));
      expect([...new Set(unheld)]).toEqual([]);
    },
    60_000,
  );
});
