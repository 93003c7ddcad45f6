// @vitest-environment happy-dom
// The guide page: its feature cards and step counts, its search, and the buttons that start guides.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { GuideHelpView } from './guide-help-view';
import { tourSteps } from './tour-steps';

afterEach(cleanup);

const cards = () =>
  [...document.querySelectorAll('.guide-topic-card')].map((card) => [
    card.querySelector('h3')?.textContent,
    card.querySelector('.guide-topic-steps')?.textContent,
  ]);
const answers = () => [...document.querySelectorAll<HTMLDetailsElement>('details.guide-answer')];
const search = (text: string) =>
  fireEvent.change(screen.getByRole('textbox', { name: 'Search the guide' }), {
    target: { value: text },
  });

describe('GuideHelpView', () => {
  it('shows a card per feature with the number of steps of its tour', () => {
    render(<GuideHelpView onStartGuide={() => {}} showReminders />);
    expect(cards()).toEqual([
      ['Dashboard', '3 steps'],
      ['Tasks', '6 steps'],
      ['Routines', '5 steps'],
      ['Reminders', '5 steps'],
      ['Notes', '5 steps'],
      ['Documents', '5 steps'],
      ['Talvor Assistant', '3 steps'],
      ['Account settings', '3 steps'],
      ['API & MCP', '3 steps'],
    ]);
    expect(answers().map((answer) => answer.querySelector('strong')?.textContent)).toEqual([
      'Saving & sync',
      'Reminders on Linux',
    ]);
    expect(answers().every((answer) => !answer.open)).toBe(true);
    expect(screen.queryByText('No results found.')).toBeNull();
  });

  it('leaves the reminders card out unless asked for', () => {
    render(<GuideHelpView onStartGuide={() => {}} showReminders={false} />);
    expect(cards().map(([title]) => title)).not.toContain('Reminders');
  });

  it('starts the overview and each feature guide through the shell', () => {
    const start = vi.fn();
    render(<GuideHelpView onStartGuide={start} />);
    fireEvent.click(screen.getByRole('button', { name: 'Explore Talvor' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start guide: Tasks' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start guide: Talvor Assistant' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start guide: API & MCP' }));
    expect(start.mock.calls).toEqual([['overview'], ['tasks'], ['chat'], ['api-keys']]);
    expect(screen.getByRole('button', { name: 'Explore Talvor' }).dataset.tour).toBe('replay');
  });

  it('offers no start buttons without a way to start a guide', () => {
    render(<GuideHelpView />);
    expect(screen.queryByText('New to Talvor?')).toBeNull();
    expect(screen.queryByRole('button', { name: /Start guide/ })).toBeNull();
    expect(cards()).toHaveLength(9);
  });

  it.each([
    // A word only in a quick answer's steps leaves that answer alone, opened.
    ['tray', [], ['Reminders on Linux']],
    ['  TRAY ', [], ['Reminders on Linux']],
    // Matches in a card's tour descriptions count as well as its summary.
    ['widgets', ['Dashboard'], []],
    ['sync', ['API & MCP'], ['Saving & sync']],
  ])('searching for %j shows the matching topics', (text, shownCards, shownAnswers) => {
    render(<GuideHelpView onStartGuide={() => {}} />);
    search(text);
    expect(cards().map(([title]) => title)).toEqual(shownCards);
    expect(screen.queryByText('Guides by feature') !== null).toBe(shownCards.length > 0);
    expect(answers().map((answer) => answer.querySelector('strong')?.textContent)).toEqual(
      shownAnswers,
    );
    expect(answers().every((answer) => answer.open)).toBe(true);
  });

  it('says so when nothing matches, and closes the answers again when the search is cleared', () => {
    render(<GuideHelpView onStartGuide={() => {}} />);
    search('no such words');
    expect(screen.getByText('No results found.')).toBeTruthy();
    expect(screen.queryByText('Quick answers')).toBeNull();
    search('');
    expect(screen.queryByText('No results found.')).toBeNull();
    expect(answers()).toHaveLength(2);
    expect(answers().every((answer) => !answer.open)).toBe(true);
    const sync = answers()[0];
    expect(within(sync).getAllByRole('listitem')).toHaveLength(3);
  });
});

describe('tourSteps', () => {
  it.each([
    [
      'tasks',
      [
        'create',
        'task-layout',
        'task-notifications',
        'search',
        'collection-actions',
        'task-content',
      ],
    ],
    ['routines', ['create', 'content-layout', 'search', 'collection-actions', 'routine-cards']],
    ['reminders', ['create', 'content-layout', 'search', 'collection-actions', 'reminder-cards']],
    ['documents', ['create', 'content-layout', 'search', 'collection-actions', 'content-items']],
    ['overview', ['feature-navigation', '#content', 'notifications', 'account', 'assistant']],
    ['api-keys', ['integration-tabs', 'integration-content', 'integration-tabs']],
    ['lists', []],
  ])('%s targets its elements in order', (guide, targets) => {
    expect(tourSteps(guide, 'en').map((step) => step.target)).toEqual(targets);
  });

  it('keeps every step in both languages, overview steps on the whole workspace', () => {
    for (const guide of ['overview', 'dashboard', 'tasks', 'notes', 'chat', 'account', 'guide']) {
      const en = tourSteps(guide, 'en');
      const vi = tourSteps(guide, 'vi');
      expect(vi.map((step) => [step.module, step.target])).toEqual(
        en.map((step) => [step.module, step.target]),
      );
      expect(vi.every((step, at) => step.description !== en[at].description)).toBe(true);
    }
    expect(tourSteps('overview', 'en').every((step) => step.scope === 'workspace')).toBe(true);
    expect(tourSteps('overview', 'en')[0].module).toBe('dashboard');
    expect(tourSteps('notes', 'en').every((step) => step.scope === undefined)).toBe(true);
  });
});
