// @vitest-environment happy-dom
// The reminders screen: the cards' texts and overdue mark, the Active switch and its filters, the
// commands of star, Active and delete with their operation ids kept across a retry, the filters
// that clear and the category filter that resets, and the editor's repeat and save rules.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReminderEntryEntity } from '../../model';
import { CREATED, idOf, makeReminderEntry } from '../../model/test-fixtures';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import { fakeController, readyWorkspace } from '../manager/manager-test-support';
import { ReminderEntryEditor } from '../../content/reminders/reminder-entry-editor';
import { RemindersContent } from './reminders-content';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-03-10T12:00:00.000Z'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const PAST = idOf(1);
const YEARLY = idOf(2);
const GROUP = idOf(50);
const group = (id: string, name: string, deletedAt: string | null = null) => ({
  id,
  userId: idOf(99),
  createdAt: CREATED,
  updatedAt: CREATED,
  deletedAt,
  revision: 1,
  localVersion: 1,
  name,
});

function entries(): ReminderEntryEntity[] {
  return [
    makeReminderEntry(PAST, {
      title: 'Passport',
      anchorDate: '2026-03-07',
      intervalMonths: null,
      revision: 4,
    }),
    makeReminderEntry(YEARLY, {
      title: 'Domain',
      anchorDate: '2023-03-11',
      intervalMonths: 12,
      groupId: GROUP,
      starred: true,
    }),
  ];
}

function setup(fields: Partial<ReadyWorkspace> = {}) {
  const fake = fakeController();
  const workspace = readyWorkspace({
    reminderEntries: entries(),
    reminderGroups: [group(GROUP, 'Web')],
    ...fields,
  });
  const onCreateHandled = vi.fn();
  const view = render(
    <RemindersContent
      workspace={workspace}
      controller={fake.controller}
      createRequest={0}
      onCreateHandled={onCreateHandled}
    />,
  );
  const rerender = (next: Partial<ReadyWorkspace>) =>
    view.rerender(
      <RemindersContent
        workspace={{ ...workspace, ...next }}
        controller={fake.controller}
        createRequest={0}
        onCreateHandled={onCreateHandled}
      />,
    );
  return { ...fake, workspace, rerender };
}

const card = (title: string) => screen.getByRole('article', { name: title });

async function chooseOption(
  selectLabel: string,
  option: string,
  root: HTMLElement = document.body,
) {
  fireEvent.click(within(root).getByRole('button', { name: selectLabel }));
  fireEvent.click(await screen.findByRole('option', { name: new RegExp(`^${option}`) }));
}

describe('RemindersContent', () => {
  it('shows due dates, countdowns and repeat texts, and marks a past one-time entry overdue', () => {
    setup();
    const passport = card('Passport');
    expect(passport.className).toContain('is-overdue');
    expect(within(passport).getByText('3 days ago')).toBeTruthy();
    expect(within(passport).getByText('Once')).toBeTruthy();
    expect(within(passport).getByText('Uncategorized')).toBeTruthy();
    const domain = card('Domain');
    expect(domain.className).not.toContain('is-overdue');
    expect(within(domain).getByText('In 1 day')).toBeTruthy();
    expect(within(domain).getByText('11/03/2026')).toBeTruthy();
    expect(within(domain).getByText('Web')).toBeTruthy();
    expect(within(domain).getByTitle('11/03/2026 · In 1 day · Every 1 year').tagName).toBe(
      'BUTTON',
    );
    // Earliest due first.
    const titles = screen.getAllByRole('article').map((item) => item.getAttribute('aria-label'));
    expect(titles).toEqual(['Passport', 'Domain']);
  });

  it('the Active switch archives with the same operation id on a retry, then lists it under Inactive', async () => {
    const { sent, failOnce, rerender, workspace } = setup();
    failOnce();
    fireEvent.click(within(card('Passport')).getByRole('switch', { name: 'Active: Passport' }));
    expect(await screen.findByRole('alert')).toBeTruthy();
    fireEvent.click(within(card('Passport')).getByRole('switch', { name: 'Active: Passport' }));
    await waitFor(() => expect(sent).toHaveLength(2));
    expect(sent[0].command).toEqual({ type: 'reminderEntry.archive', id: PAST, archived: true });
    expect(sent[1].operationId).toBe(sent[0].operationId);
    expect(sent[0].baseRevisions).toBeUndefined();
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());

    // A later, different command draws a new id.
    const archived = workspace.reminderEntries.map((entry) =>
      entry.id === PAST ? { ...entry, archivedAt: '2026-03-10T12:00:00.000Z' } : entry,
    );
    rerender({ reminderEntries: archived });
    expect(screen.queryByRole('article', { name: 'Passport' })).toBeNull();
    await chooseOption('Show reminders', 'Inactive');
    expect(card('Passport').querySelector('.reminder-card-countdown')?.textContent).toBe(
      'Inactive',
    );
    expect(card('Passport').className).not.toContain('is-overdue');
    fireEvent.click(within(card('Passport')).getByRole('switch', { name: 'Active: Passport' }));
    await waitFor(() => expect(sent).toHaveLength(3));
    expect(sent[2].command).toEqual({ type: 'reminderEntry.archive', id: PAST, archived: false });
    expect(sent[2].operationId).not.toBe(sent[0].operationId);
  });

  it('a completed entry reads Done, its switch is disabled and the details explain why', async () => {
    setup({
      reminderEntries: [
        makeReminderEntry(PAST, {
          title: 'Passport',
          anchorDate: '2026-03-07',
          intervalMonths: null,
          completedAt: '2026-03-08T00:00:00.000Z',
        }),
      ],
    });
    await chooseOption('Show reminders', 'All');
    expect(within(card('Passport')).getByText('Done')).toBeTruthy();
    const toggle = within(card('Passport')).getByRole('switch') as HTMLInputElement;
    expect(toggle.disabled).toBe(true);
    fireEvent.click(within(card('Passport')).getByRole('button', { name: 'Passport' }));
    expect(
      (await screen.findAllByText('Change the date to schedule this reminder again.')).length,
    ).toBeGreaterThan(0);
  });

  it('stars from the card menu and deletes through the confirmation with the base revision', async () => {
    const { sent, failOnce } = setup();
    const openMenu = (title: string) => {
      const summary = within(card(title)).getByLabelText(`More actions for: ${title}`);
      const details = summary.closest('details')!;
      details.open = true;
      fireEvent(details, new Event('toggle'));
    };
    openMenu('Passport');
    fireEvent.click(await screen.findByRole('button', { name: 'Add star' }));
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0].command).toEqual({
      type: 'reminderEntry.patch',
      id: PAST,
      patch: { starred: true },
    });

    openMenu('Passport');
    fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete reminder?' });
    expect(within(dialog).getByText('Passport').tagName).toBe('STRONG');
    failOnce();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Confirm' }));
    await waitFor(() => expect(sent).toHaveLength(2));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Confirm' }));
    await waitFor(() => expect(sent).toHaveLength(3));
    expect(sent[1].command).toEqual({ type: 'reminderEntry.delete', id: PAST });
    expect(sent[1].baseRevisions).toEqual({ [PAST]: 4 });
    expect(sent[2].operationId).toBe(sent[1].operationId);
    expect(sent[2].operationId).not.toBe(sent[0].operationId);
  });

  it('clearing filters keeps starred-only and the search; a deleted chosen category resets the filter', async () => {
    const { rerender } = setup();
    await chooseOption('Category', 'Web');
    expect(screen.getAllByRole('article')).toHaveLength(1);
    rerender({ reminderGroups: [group(GROUP, 'Web', '2026-03-10T00:00:00.000Z')] });
    expect(screen.getAllByRole('article')).toHaveLength(2);

    fireEvent.click(screen.getByRole('button', { name: 'Starred' }));
    fireEvent.change(screen.getAllByLabelText('Search reminders')[0], {
      target: { value: 'dom' },
    });
    await chooseOption('Sort reminders', 'A-Z');
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    expect(screen.getByRole('button', { name: 'Starred' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    expect((screen.getAllByLabelText('Search reminders')[0] as HTMLInputElement).value).toBe('dom');
    expect(screen.queryByRole('button', { name: 'Clear filters' })).toBeNull();
    expect(screen.getAllByRole('article').map((item) => item.getAttribute('aria-label'))).toEqual([
      'Domain',
    ]);
  });
  it('opens the create editor once per new create request and reports it handled', async () => {
    const fake = fakeController();
    const handled = vi.fn();
    const workspace = readyWorkspace({ reminderEntries: entries() });
    const view = render(
      <RemindersContent
        workspace={workspace}
        controller={fake.controller}
        createRequest={1}
        onCreateHandled={handled}
      />,
    );
    await waitFor(() => expect(document.querySelector('form.reminder-entry-editor')).toBeTruthy());
    expect(handled).toHaveBeenCalledTimes(1);
    view.rerender(
      <RemindersContent
        workspace={{ ...workspace }}
        controller={fake.controller}
        createRequest={1}
        onCreateHandled={handled}
      />,
    );
    expect(handled).toHaveBeenCalledTimes(1);
  });
});

describe('ReminderEntryEditor', () => {
  const groups = [group(GROUP, 'Web')];

  async function edit(entry: ReminderEntryEntity | undefined, categories = groups) {
    const fake = fakeController();
    const onClose = vi.fn();
    const editor = (shown: ReminderEntryEntity | undefined) => (
      <ReminderEntryEditor
        entry={shown}
        controller={fake.controller}
        timezone="Europe/Paris"
        categories={categories}
        onClose={onClose}
      />
    );
    const view = render(editor(entry));
    const form = await waitFor(() => {
      const found = document.querySelector<HTMLFormElement>('form.reminder-entry-editor');
      if (!found) throw new Error('no editor yet');
      return found;
    });
    const save = () => fireEvent.click(within(form).getByRole('button', { name: 'Save' }));
    // The entry as stored now, as the screen passes it on while the editor is open.
    const stored = (next: ReminderEntryEntity) => view.rerender(editor(next));
    return { ...fake, form, onClose, save, stored };
  }

  it('opens an 18-month entry on Custom... with 18 months and offers the yearly presets', async () => {
    const { form } = await edit(makeReminderEntry(PAST, { intervalMonths: 18 }));
    expect(within(form).getByRole('button', { name: 'Repeat' }).textContent).toContain('Custom...');
    expect(
      (within(form).getByRole('spinbutton', { name: 'Repeat interval' }) as HTMLInputElement).value,
    ).toBe('18');
    expect(
      (within(form).getByRole('combobox', { name: 'Repeat unit' }) as HTMLSelectElement).value,
    ).toBe('months');
    fireEvent.click(within(form).getByRole('button', { name: 'Repeat' }));
    const list = await screen.findByRole('listbox', { name: 'Repeat' });
    const labels = within(list)
      .getAllByRole('option')
      .map((option) => option.textContent);
    expect(labels).toEqual([
      'Once',
      'Every 1 month',
      'Every 3 months',
      'Every 6 months',
      'Every 1 year',
      'Every 2 years',
      'Every 3 years',
      'Custom...',
    ]);
  });

  it.each<[string, Partial<ReminderEntryEntity>, string]>([
    ['only in the spaces around its title', {}, '  Passport '],
    [
      'to what another device already wrote',
      { title: 'Passport renewal', daysBefore: 30, revision: 4 },
      'Passport renewal',
    ],
  ])('sends nothing for an entry edited %s', async (_, theirs, title) => {
    const entry = makeReminderEntry(PAST, { title: 'Passport', revision: 3 });
    const { form, sent, onClose, save, stored } = await edit(entry);
    stored({ ...entry, ...theirs });
    fireEvent.change(within(form).getByLabelText(/^Title/), { target: { value: title } });
    fireEvent.change(within(form).getByLabelText('Days before due'), {
      target: { value: String(theirs.daysBefore ?? entry.daysBefore) },
    });
    save();
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent).toHaveLength(0);
  });

  it('sends only what the stored entry does not hold yet, on its current revision', async () => {
    const entry = makeReminderEntry(PAST, { title: 'Passport', revision: 3 });
    const { form, sent, onClose, save, stored } = await edit(entry);
    stored({ ...entry, title: 'Passport renewal', revision: 4 });
    fireEvent.change(within(form).getByLabelText(/^Title/), {
      target: { value: 'Passport renewal' },
    });
    fireEvent.change(within(form).getByLabelText('Days before due'), { target: { value: '30' } });
    save();
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent.map(({ command, baseRevisions }) => [command, baseRevisions])).toEqual([
      [{ type: 'reminderEntry.patch', id: PAST, patch: { daysBefore: 30 } }, { [PAST]: 4 }],
    ]);
  });

  it('sends nothing for an unchanged entry and only the title when the title changes', async () => {
    const entry = makeReminderEntry(PAST, { title: 'Passport', revision: 3, timezone: 'UTC' });
    const first = await edit(entry);
    first.save();
    await waitFor(() => expect(first.onClose).toHaveBeenCalled());
    expect(first.sent).toHaveLength(0);
    cleanup();

    const second = await edit(entry);
    fireEvent.change(within(second.form).getByLabelText(/^Title/), {
      target: { value: 'Passport renewal' },
    });
    second.save();
    await waitFor(() => expect(second.sent).toHaveLength(1));
    expect(second.sent[0].command).toEqual({
      type: 'reminderEntry.patch',
      id: PAST,
      patch: { title: 'Passport renewal' },
    });
    expect(second.sent[0].baseRevisions).toEqual({ [PAST]: 3 });
  });

  it('says why Save waits only while the original date alone keeps it disabled', async () => {
    const { form } = await edit(undefined);
    const saveButton = within(form).getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    // One live region throughout, so that what appears in it is announced.
    const status = within(form).getByRole('status');
    const said = () => [
      saveButton.disabled,
      status.textContent,
      saveButton.getAttribute('aria-describedby'),
    ];
    const hint = 'Set the original date to save.';
    expect(said()).toEqual([true, '', null]);
    fireEvent.change(within(form).getByLabelText(/^Title/), { target: { value: 'Lease' } });
    expect(said()).toEqual([true, hint, status.id]);
    fireEvent.change(within(form).getByLabelText('Original date'), {
      target: { value: '2026-05-01' },
    });
    expect(said()).toEqual([false, '', null]);
    fireEvent.change(within(form).getByLabelText('Original date'), { target: { value: '' } });
    expect(said()).toEqual([true, hint, status.id]);
    fireEvent.change(within(form).getByLabelText(/^Title/), { target: { value: ' ' } });
    expect(said()).toEqual([true, '', null]);
    expect(within(form).getByRole('status')).toBe(status);
  });

  it('creates with the defaults, custom weeks, and the same ids when a failed save is retried', async () => {
    const { form, sent, failOnce, save, onClose } = await edit(undefined);
    expect((within(form).getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.change(within(form).getByLabelText(/^Title/), { target: { value: 'Lease' } });
    fireEvent.change(within(form).getByLabelText('Original date'), {
      target: { value: '2026-05-01' },
    });
    fireEvent.click(within(form).getByRole('button', { name: 'Repeat' }));
    fireEvent.click(await screen.findByRole('option', { name: /^Custom/ }));
    // A new entry is yearly by default, so the custom repeat starts at 1 year.
    expect(
      (within(form).getByRole('spinbutton', { name: 'Repeat interval' }) as HTMLInputElement).value,
    ).toBe('1');
    fireEvent.change(within(form).getByRole('combobox', { name: 'Repeat unit' }), {
      target: { value: 'weeks' },
    });
    fireEvent.change(within(form).getByRole('spinbutton', { name: 'Repeat interval' }), {
      target: { value: '2' },
    });
    failOnce();
    save();
    expect(await within(form).findByRole('alert')).toBeTruthy();
    save();
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent).toHaveLength(2);
    expect(sent[0].command).toEqual({
      type: 'reminderEntry.create',
      id: (sent[0].command as { id: string }).id,
      entry: {
        groupId: null,
        title: 'Lease',
        description: '',
        anchorDate: '2026-05-01',
        intervalMonths: null,
        intervalDays: 14,
        daysBefore: 7,
        time: '09:00',
        timezone: 'Europe/Paris',
      },
    });
    expect(sent[1].command).toEqual(sent[0].command);
    expect(sent[1].operationId).toBe(sent[0].operationId);
  });

  it('refuses an out-of-range custom count and a category deleted meanwhile', async () => {
    const entry = makeReminderEntry(PAST, { intervalMonths: 18, groupId: GROUP });
    const first = await edit(entry, [group(GROUP, 'Web', '2026-03-01T00:00:00.000Z')]);
    first.save();
    expect((await within(first.form).findByRole('alert')).textContent).toBe(
      'This category is no longer available. Choose another category or Uncategorized.',
    );
    cleanup();
    const second = await edit(entry);
    const count = within(second.form).getByRole('spinbutton', { name: 'Repeat interval' });
    fireEvent.change(count, { target: { value: '121' } });
    second.save();
    expect((await within(second.form).findByRole('alert')).textContent).toBe(
      'Check the title, date, interval and notification time.',
    );
    // The field with the problem has the focus, not the button that saved.
    expect(document.activeElement).toBe(count);
    expect(first.sent.length + second.sent.length).toBe(0);
    await act(async () => {});
  });

  it('saves on Ctrl+S alone, not on Ctrl+Shift+S', async () => {
    const { form, onClose } = await edit(makeReminderEntry(PAST, { title: 'Passport' }));
    const title = within(form).getByLabelText(/^Title/);
    await act(async () => {
      fireEvent.keyDown(title, { key: 'S', ctrlKey: true, shiftKey: true });
    });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(title, { key: 's', ctrlKey: true });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  // The footer's buttons, and nothing focused after a press on the panel's blank space.
  it.each([
    [
      'Cancel in the footer',
      (form: HTMLElement) => within(form).getByRole('button', { name: 'Cancel' }),
    ],
    [
      'Save in the footer',
      (form: HTMLElement) => within(form).getByRole('button', { name: 'Save' }),
    ],
    ['nothing, after a press on blank space', () => null],
  ])('saves on Ctrl+S with the focus on %s', async (_where, focused) => {
    const { form, onClose } = await edit(makeReminderEntry(PAST, { title: 'Passport' }));
    await waitFor(() => expect(form.closest('dialog')?.open).toBe(true));
    const element = focused(form);
    if (element) element.focus();
    else (document.activeElement as HTMLElement | null)?.blur();
    await act(async () => {
      fireEvent.keyDown(element ?? document.body, { key: 's', ctrlKey: true });
    });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  it('asks before closing a dirty editor and closes a clean one at once', async () => {
    const clean = await edit(makeReminderEntry(PAST));
    fireEvent.click(within(clean.form).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(clean.onClose).toHaveBeenCalled());
    cleanup();

    const dirty = await edit(makeReminderEntry(PAST));
    fireEvent.change(within(dirty.form).getByLabelText('Days before due'), {
      target: { value: '3' },
    });
    fireEvent.click(within(dirty.form).getByRole('button', { name: 'Cancel' }));
    const ask = await screen.findByRole('dialog', { name: 'Save your changes?' });
    expect(dirty.onClose).not.toHaveBeenCalled();
    fireEvent.click(within(ask).getByRole('button', { name: /Save and continue/ }));
    await waitFor(() => expect(dirty.onClose).toHaveBeenCalled());
    expect(dirty.sent[0].command).toEqual({
      type: 'reminderEntry.patch',
      id: PAST,
      patch: { daysBefore: 3 },
    });
  });
});
