// @vitest-environment happy-dom
// The tag picker: which tags it offers and shows as chips, toggling, creating and managing tags.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  EntityManagerContext,
  type EntityManagerContextValue,
} from '../../kit/entity-manager-context';
import type { TagEntity } from '../../model';
import { idOf, makeTag } from '../../model/test-fixtures';
import { readyWorkspace } from './manager-test-support';
import { TagPicker, type TagPickerProps } from '../../kit/tag-picker';

afterEach(cleanup);

const DELETED = '2026-02-01T00:00:00.000Z';
const [HOME, WORK, LOST, UNKNOWN] = [idOf(1), idOf(2), idOf(3), idOf(99)];

function withManager(tags: TagEntity[], manage = vi.fn()) {
  const value: EntityManagerContextValue = {
    workspace: readyWorkspace({ tags }),
    manage,
    dialog: null,
  };
  return (children: ReactNode) => (
    <EntityManagerContext.Provider value={value}>{children}</EntityManagerContext.Provider>
  );
}

function renderPicker(props: Partial<TagPickerProps>, wrap = (node: ReactNode) => node) {
  const onToggle = vi.fn();
  const tree = (extra: Partial<TagPickerProps>) =>
    wrap(<TagPicker tags={[]} value={[]} onToggle={onToggle} {...props} {...extra} />);
  const view = render(tree({}));
  return { onToggle, view, tree };
}

const chipNames = () =>
  [...document.querySelectorAll('.tag-chip-name')].map((chip) => chip.textContent);
const openSelect = () => fireEvent.click(screen.getByRole('button', { name: 'Tags' }));
const optionNames = () => screen.queryAllByRole('option').map((option) => option.textContent);

describe('TagPicker', () => {
  it('shows chips for chosen live tags only, and drops a chip when its tag is deleted', () => {
    const tags = [
      makeTag(HOME, 'home'),
      makeTag(WORK, 'work'),
      makeTag(LOST, 'lost', { deletedAt: DELETED }),
    ];
    const { view, onToggle } = renderPicker(
      { chips: true, value: [HOME, WORK, LOST, UNKNOWN] },
      withManager(tags),
    );
    expect(chipNames()).toEqual(['home', 'work']);
    expect(screen.getByRole('button', { name: 'Tags' }).textContent).toBe('+ Add tag');
    fireEvent.click(screen.getByRole('button', { name: 'Remove: work' }));
    expect(onToggle).toHaveBeenCalledWith(WORK);

    // The workspace deletes "home" while the editor is open.
    const later = [{ ...tags[0], deletedAt: DELETED }, tags[1], tags[2]];
    view.rerender(
      withManager(later)(
        <TagPicker tags={[]} value={[HOME, WORK, LOST, UNKNOWN]} onToggle={onToggle} chips />,
      ),
    );
    expect(chipNames()).toEqual(['work']);
    openSelect();
    expect(optionNames()).toEqual(['work']);
  });

  it('offers the workspace tags first, then the caller’s extra ones, never an unknown id', () => {
    const { onToggle } = renderPicker(
      {
        value: [UNKNOWN, HOME],
        tags: [makeTag(HOME, 'stale home name'), makeTag(idOf(7), 'fresh')],
      },
      withManager([makeTag(HOME, 'home'), makeTag(WORK, 'work')]),
    );
    openSelect();
    expect(optionNames()).toEqual(['home', 'work', 'fresh']);
    expect(screen.getByRole('option', { name: 'home' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.click(screen.getByRole('option', { name: 'work' }));
    fireEvent.click(screen.getByRole('option', { name: 'home' }));
    // Only the tags that changed are toggled; the unknown id stays with the caller.
    expect(onToggle.mock.calls).toEqual([[WORK], [HOME]]);
  });

  it('uses its own tags outside a manager and has no manage footer there', () => {
    renderPicker({ tags: [makeTag(HOME, 'home')] });
    openSelect();
    expect(optionNames()).toEqual(['home']);
    expect(screen.queryByText('Manage Tags')).toBeNull();
  });

  it('opens the tag manager from its footer', () => {
    const manage = vi.fn();
    renderPicker({}, withManager([makeTag(HOME, 'home')], manage));
    openSelect();
    fireEvent.click(screen.getByText('Manage Tags'));
    expect(manage).toHaveBeenCalledWith('tag');
  });

  it('reports a failed create through onError and lets the select show it', async () => {
    const onError = vi.fn();
    const onCreateTag = vi.fn(async () => {
      throw new Error('TAG_EXISTS');
    });
    renderPicker({ tags: [makeTag(HOME, 'home')], onCreateTag, onError });
    openSelect();
    fireEvent.change(screen.getByRole('combobox', { name: 'Search: Tags' }), {
      target: { value: ' urgent ' },
    });
    await act(async () => {
      fireEvent.click(screen.getByText('Create: urgent'));
    });
    expect(onCreateTag).toHaveBeenCalledWith('urgent');
    expect(onError).toHaveBeenCalledWith('Could not create tag. Retry.');
    expect(screen.getByRole('alert').textContent).toBe('Could not create tag. Retry.');
  });

  it('disables everything while disabled', () => {
    renderPicker(
      { disabled: true, chips: true, value: [HOME] },
      withManager([makeTag(HOME, 'home')]),
    );
    expect(
      (screen.getByRole('button', { name: 'Remove: home' }) as HTMLButtonElement).disabled,
    ).toBe(true);
    expect((screen.getByRole('button', { name: 'Tags' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
