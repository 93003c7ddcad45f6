// @vitest-environment happy-dom
// The dashboard screen: quick capture into the chat module, the stored layout in customize mode,
// and completing a task from a widget.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmationProvider } from '../../kit/confirm-dialog';
import { addDays, localDate } from '../../model';
import { idOf, makeTask } from '../../model/test-fixtures';
import type { ReadyWorkspace } from '../../store/workspace-contract';
import { fakeController, readyWorkspace } from '../manager/manager-test-support';
import { LAYOUT_STORAGE_KEY } from './dashboard-layout';
import {
  DashboardOverview,
  INITIAL_CHAT_PROMPT_KEY,
  quickCaptureLimit,
} from './dashboard-overview';

vi.mock('../../content/lazy-editor', () => import('../../content/editor-test-support'));

afterEach(cleanup);
beforeEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
});

function setup(workspace: ReadyWorkspace = readyWorkspace()) {
  const { controller } = fakeController();
  const patch = vi.fn(async () => makeTask(idOf(1)));
  const complete = vi.fn(async () => {});
  const onNavigate = vi.fn(async () => true);
  const onCreateTask = vi.fn();
  const full = { ...controller, patch, complete };
  render(
    <ConfirmationProvider>
      <DashboardOverview
        compact
        workspace={workspace}
        controller={full}
        onNavigate={onNavigate}
        onCreateTask={onCreateTask}
      />
    </ConfirmationProvider>,
  );
  return { patch, complete, onNavigate, onCreateTask };
}

const composer = () => screen.getByRole('textbox', { name: 'Ask Talvor Assistant...' });
const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');

describe('quick capture', () => {
  it('leaves the text for the chat and goes there through the shell', async () => {
    const { onNavigate } = setup();
    fireEvent.change(composer(), { target: { value: 'plan my week' } });
    fireEvent.keyDown(composer(), { key: 'Enter' });
    expect(window.sessionStorage.getItem(INITIAL_CHAT_PROMPT_KEY)).toBe('plan my week');
    expect(onNavigate).toHaveBeenCalledWith('chat');
    await waitFor(() => expect((composer() as HTMLTextAreaElement).value).toBe(''));
  });

  it('does not leave or send a text over the limits', () => {
    const { onNavigate } = setup();
    fireEvent.change(composer(), { target: { value: words(201) } });
    fireEvent.keyDown(composer(), { key: 'Enter' });
    fireEvent.submit(composer().closest('form')!);
    expect(onNavigate).not.toHaveBeenCalled();
    expect(window.sessionStorage.getItem(INITIAL_CHAT_PROMPT_KEY)).toBeNull();
  });
});

describe('quickCaptureLimit', () => {
  const english = (_key: string, text: string) => text;
  it.each([
    ['a message over 16,000 characters', 'a'.repeat(16_001), 'Message exceeds 16,000 characters.'],
    [
      'a note whose content passes 10,000 characters',
      `create a note\n\n${'c'.repeat(10_001)}`,
      'Content exceeds 10,000 characters. Please shorten the content block.',
    ],
    [
      '201 words',
      words(201),
      'Instructions exceed 200 words (201/200 words). Please shorten the request.',
    ],
    ['exactly 16,000 characters', 'a'.repeat(16_000), null],
  ])('answers for %s', (_name, text, message) => {
    expect(quickCaptureLimit(text, english)).toBe(message);
  });
});

describe('widget layout', () => {
  it('hides a widget, keeps that in storage and brings it back from the gallery', async () => {
    setup();
    fireEvent.click(screen.getByRole('button', { name: 'Widgets' }));
    const notes = screen.getByRole('region', { name: 'Recent notes' });
    fireEvent.click(within(notes).getByRole('button', { name: 'Hide widget' }));
    expect(screen.queryByRole('region', { name: 'Recent notes' })).toBeNull();
    const stored = JSON.parse(window.localStorage.getItem(LAYOUT_STORAGE_KEY)!) as {
      key: string;
      visible: boolean;
    }[];
    expect(stored.find((entry) => entry.key === 'notes')?.visible).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Add widget' }));
    const select = await screen.findByRole('button', { name: 'Add widget: Recent notes' });
    expect(
      (screen.getByRole('button', { name: 'Add widget: Upcoming Tasks' }) as HTMLButtonElement)
        .disabled,
    ).toBe(true);
    fireEvent.click(select);
    expect(screen.getByRole('region', { name: 'Recent notes' })).toBeTruthy();
  });

  it('moves a widget past the hidden routines entry so the grid order changes', () => {
    setup();
    fireEvent.click(screen.getByRole('button', { name: 'Widgets' }));
    const agenda = screen.getByRole('region', { name: 'Upcoming Tasks' });
    expect(
      (within(agenda).getByRole('button', { name: 'Move backward' }) as HTMLButtonElement).disabled,
    ).toBe(true);
    fireEvent.click(within(agenda).getByRole('button', { name: 'Move forward' }));
    const order = [...document.querySelectorAll('[data-card-id]')].map((card) =>
      card.getAttribute('data-card-id'),
    );
    expect(order).toEqual(['starred', 'agenda', 'lists', 'notes', 'reminders']);
  });

  it('keeps the header, the composer and the add tile with every widget hidden', () => {
    window.localStorage.setItem(
      LAYOUT_STORAGE_KEY,
      JSON.stringify(
        ['metrics', 'agenda', 'routines', 'starred', 'lists', 'notes', 'reminders'].map((key) => ({
          key,
          visible: false,
        })),
      ),
    );
    setup();
    expect(document.querySelectorAll('[data-card-id]')).toHaveLength(0);
    expect(screen.queryByRole('region', { name: 'Key metrics' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Widgets' }));
    expect(screen.getByRole('button', { name: 'Add widget' })).toBeTruthy();
    expect(composer()).toBeTruthy();
  });
});

describe('task widgets', () => {
  it.each([
    ['Complete "Launch" and 2 open descendants?', 2],
    ['Complete "Launch" and 1 open descendant?', 1],
  ])(
    'asks "%s" before completing a task with open subtasks, and does nothing when refused',
    async (question, subtasks) => {
      const today = localDate(Date.now(), 'UTC');
      const parent = makeTask(idOf(1), {
        title: 'Launch',
        due: { kind: 'date', date: addDays(today, 1) },
      });
      const children = Array.from({ length: subtasks }, (_, n) =>
        makeTask(idOf(2 + n), { parentTaskId: parent.id }),
      );
      const { complete } = setup(readyWorkspace({ tasks: [parent, ...children] }));
      const agenda = screen.getByRole('region', { name: 'Upcoming Tasks' });
      const toggle = within(agenda).getByRole('checkbox', { name: 'Complete Launch' });
      fireEvent.click(toggle);
      expect(await screen.findByText(question)).toBeTruthy();
      fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
      await act(async () => {});
      expect(complete).not.toHaveBeenCalled();

      fireEvent.click(toggle);
      fireEvent.click(await screen.findByRole('button', { name: 'Confirm' }));
      await waitFor(() =>
        expect(complete).toHaveBeenCalledWith(parent.id, [
          parent.id,
          ...children.map((child) => child.id),
        ]),
      );
    },
  );

  it('shows the tiles and opens the tasks module from one', () => {
    const today = localDate(Date.now(), 'UTC');
    const { onNavigate } = setup(
      readyWorkspace({ tasks: [makeTask(idOf(1), { due: { kind: 'date', date: today } })] }),
    );
    const tile = screen.getByRole('button', { name: /Tasks for Today/ });
    expect(tile.textContent).toContain('1');
    expect(tile.textContent).toContain('Due or scheduled');
    fireEvent.click(tile);
    expect(onNavigate).toHaveBeenCalledWith('tasks');
  });
});
