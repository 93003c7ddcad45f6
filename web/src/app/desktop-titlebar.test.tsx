// @vitest-environment happy-dom
// The title bar: availability while signed out, the global keys, menu keyboard model, window
// actions and their error text, the quit guard, and Ctrl+Q told by the desktop ahead of its key.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DesktopChrome } from './desktop-chrome';
import { DesktopTitleBar, QUIT_BLOCKED, WINDOW_ACTION_FAILED } from './desktop-titlebar';

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
});

function fakeChrome(overrides: Partial<DesktopChrome> = {}) {
  let resize: (() => void) | null = null;
  let quitKeys: (() => void) | null = null;
  const chrome = {
    minimize: vi.fn(async () => null),
    close: vi.fn(async () => null),
    isMaximized: vi.fn(async () => false),
    toggleMaximize: vi.fn(async () => true),
    startDragging: vi.fn(async () => null),
    onResize: vi.fn((listener: () => void) => {
      resize = listener;
      return () => {
        resize = null;
      };
    }),
    onQuitKeys: vi.fn((listener: () => void) => {
      quitKeys = listener;
      return () => {
        quitKeys = null;
      };
    }),
    command: vi.fn(async (id: string) => id),
    ...overrides,
  };
  return {
    chrome,
    resize: () => resize?.(),
    quitKeys: () => {
      act(() => quitKeys?.());
    },
  };
}

function renderBar(props: { ready?: boolean; currentModule?: string } = {}, chrome = fakeChrome()) {
  render(
    <DesktopTitleBar
      chrome={chrome.chrome}
      title="Tasks"
      ready={props.ready ?? true}
      currentModule={props.currentModule}
      updateReady={false}
      onRestartUpdate={() => {}}
    />,
  );
  return chrome;
}

// happy-dom reports AltGraph whenever Alt is down; a real keyboard tells the two apart.
function press(target: EventTarget, init: KeyboardEventInit, altGraph = false) {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, 'getModifierState', {
    value: (name: string) => (name === 'AltGraph' ? altGraph : false),
  });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

const menuButton = (name: string) => screen.getByRole('menuitem', { name });
const items = () => [...document.querySelectorAll<HTMLButtonElement>('.desktop-menu-item')];

describe('menus', () => {
  it('signed out enables only the commands that work without a workspace', async () => {
    renderBar({ ready: false });
    const enabled: string[] = [];
    for (const name of ['File', 'Edit', 'View', 'Help']) {
      fireEvent.click(menuButton(name));
      enabled.push(
        ...items()
          .filter((item) => !item.disabled)
          .map((item) => item.textContent!),
      );
    }
    expect(enabled).toEqual([
      'Hide to trayCtrl+Shift+H',
      'Quit TalvorCtrl+Q',
      'UndoCtrl+Z',
      'RedoCtrl+Y',
      'CutCtrl+X',
      'CopyCtrl+C',
      'PasteCtrl+V',
      'Select allCtrl+A',
      'Preferences…Ctrl+,',
      'Keyboard shortcutsCtrl+/',
      'Updates…Ctrl+Shift+U',
      'About Talvor',
    ]);
  });

  it('shows Ctrl+N beside the current module creation command only', () => {
    renderBar({ currentModule: 'notes' });
    fireEvent.click(menuButton('File'));
    const withKey = items().filter((item) => item.textContent!.endsWith('Ctrl+N'));
    expect(withKey.map((item) => item.textContent)).toEqual(['New noteCtrl+N']);
    cleanup();
    renderBar({ currentModule: 'chat' });
    fireEvent.click(menuButton('File'));
    expect(items().some((item) => item.textContent!.includes('Ctrl+N'))).toBe(false);
  });

  it('Alt+E opens Edit on Undo, and Left from there opens File on its first item', async () => {
    renderBar();
    press(window, { key: 'e', code: 'KeyE', altKey: true });
    await waitFor(() => expect(document.activeElement?.textContent).toBe('UndoCtrl+Z'));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    await waitFor(() => expect(document.activeElement?.textContent).toBe('New taskCtrl+N'));
    expect(menuButton('File').getAttribute('aria-expanded')).toBe('true');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(menuButton('File'));
  });

  it('takes Escape and the arrows for a menu opened with the mouse while focus stays outside', async () => {
    const chrome = renderBar();
    const field = document.createElement('input');
    document.body.append(field);
    field.focus();
    const below = vi.fn();
    document.addEventListener('keydown', below);
    fireEvent.mouseDown(menuButton('File'));
    fireEvent.click(menuButton('File'));
    expect(screen.getByRole('menu')).toBeTruthy();
    expect(document.activeElement).toBe(field);

    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(below).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(field);
    // Closed, Escape is the page's again.
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(below).toHaveBeenCalledTimes(1);
    document.removeEventListener('keydown', below);

    fireEvent.click(menuButton('View'));
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    await waitFor(() => expect(document.activeElement?.textContent).toBe('Language…'));
    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    fireEvent.click(document.activeElement!);
    await waitFor(() => expect(chrome.chrome.command).toHaveBeenCalledWith('language'));
    expect(document.activeElement).toBe(field);
  });

  it('runs a menu command through the desktop side and shows a failure in the bar', async () => {
    const chrome = fakeChrome({
      command: vi.fn(async () => Promise.reject('EDIT_FOCUS_REQUIRED')),
    });
    renderBar({}, chrome);
    fireEvent.click(menuButton('Edit'));
    fireEvent.click(screen.getByText('Copy'));
    expect(chrome.chrome.command).toHaveBeenCalledWith('copy');
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', WINDOW_ACTION_FAILED);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('gives an Edit command chosen from the keyboard the element and selection focus came from', async () => {
    const chrome = renderBar();
    const editor = document.createElement('div');
    editor.contentEditable = 'true';
    editor.textContent = 'alpha beta';
    document.body.append(editor);
    editor.focus();
    const range = document.createRange();
    range.setStart(editor.firstChild!, 6);
    range.setEnd(editor.firstChild!, 10);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
    // Tab moves focus onto the File button; then Right to Edit, Down into its menu.
    act(() => menuButton('File').focus());
    document.getSelection()!.removeAllRanges();
    fireEvent.keyDown(menuButton('File'), { key: 'ArrowRight' });
    fireEvent.keyDown(menuButton('Edit'), { key: 'ArrowDown' });
    await waitFor(() => expect(document.activeElement?.textContent).toBe('UndoCtrl+Z'));
    fireEvent.click(screen.getByText('Select all'));
    await waitFor(() => expect(chrome.chrome.command).toHaveBeenCalledWith('select-all'));
    expect(document.activeElement).toBe(editor);
    expect(document.getSelection()!.toString()).toBe('beta');
  });

  it('refuses to quit while a form is open', async () => {
    const chrome = renderBar();
    const form = document.createElement('dialog');
    form.setAttribute('open', '');
    document.body.append(form);
    fireEvent.click(menuButton('File'));
    fireEvent.click(screen.getByText('Quit Talvor'));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', QUIT_BLOCKED);
    expect(chrome.chrome.command).not.toHaveBeenCalled();
  });
});

describe('quit with a form open', () => {
  // The form's field, a button of its footer, and the form's blank space (nothing focused).
  const focusIn = {
    field: (form: HTMLElement) => {
      const input = document.createElement('input');
      form.append(input);
      input.focus();
      return input;
    },
    footer: (form: HTMLElement) => {
      const button = document.createElement('button');
      form.append(button);
      button.focus();
      return button;
    },
    nothing: () => document.body,
  };

  function openForm(): HTMLDialogElement {
    const form = document.createElement('dialog');
    form.setAttribute('open', '');
    document.body.append(form);
    return form;
  }

  it.each(Object.keys(focusIn) as (keyof typeof focusIn)[])(
    'Ctrl+Q from the %s says why it does not quit, and nothing quits',
    async (where) => {
      const chrome = renderBar();
      const form = openForm();
      const target = focusIn[where](form);
      const event = press(target, { key: 'q', ctrlKey: true });
      expect(event.defaultPrevented).toBe(true);
      expect(await screen.findByRole('alert')).toHaveProperty('textContent', QUIT_BLOCKED);
      expect(chrome.chrome.command).not.toHaveBeenCalled();
    },
  );

  it.each([
    ['closed', (form: HTMLDialogElement) => form.removeAttribute('open')],
    ['removed', (form: HTMLDialogElement) => form.remove()],
  ])('the reason goes once the form is %s, and not before', async (_how, close) => {
    renderBar();
    const form = openForm();
    fireEvent.click(menuButton('File'));
    fireEvent.click(screen.getByText('Quit Talvor'));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', QUIT_BLOCKED);
    // Another view's content comes and goes while the form stays: the reason stays too.
    const other = document.createElement('section');
    act(() => document.body.append(other));
    act(() => other.remove());
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.getByRole('alert').textContent).toBe(QUIT_BLOCKED);
    act(() => close(form));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});

describe('keys while typing outside any form', () => {
  // A text field, a text area and rich text, each holding the focus.
  const fields = {
    'text field': () => document.createElement('input'),
    'text area': () => document.createElement('textarea'),
    'rich text': () => {
      const editor = document.createElement('div');
      editor.setAttribute('contenteditable', 'true');
      editor.tabIndex = 0;
      return editor;
    },
  };
  function typingIn(kind: keyof typeof fields) {
    const field = fields[kind]();
    document.body.append(field);
    field.focus();
    return field;
  }

  it.each(Object.keys(fields) as (keyof typeof fields)[])(
    'Ctrl+Q in a %s quits, as Quit from the menu does',
    async (kind) => {
      const chrome = renderBar();
      const field = typingIn(kind);
      const event = press(field, { key: 'q', ctrlKey: true });
      expect(event.defaultPrevented).toBe(true);
      await waitFor(() => expect(chrome.chrome.command).toHaveBeenCalledWith('quit'));
      expect(chrome.chrome.command).toHaveBeenCalledTimes(1);
      expect(screen.queryByRole('alert')).toBeNull();
    },
  );

  it.each([
    ['Ctrl+N', { key: 'n', ctrlKey: true }],
    ['Ctrl+1', { key: '1', ctrlKey: true }],
    ['Ctrl+Shift+S', { key: 'S', ctrlKey: true, shiftKey: true }],
    ['Ctrl+Shift+H', { key: 'H', ctrlKey: true, shiftKey: true }],
  ])('%s in a text field is left to the field, and acts outside it', async (_name, init) => {
    const chrome = renderBar({ currentModule: 'notes' });
    const event = press(typingIn('text field'), init);
    expect(event.defaultPrevented).toBe(false);
    await act(async () => {});
    expect(chrome.chrome.command).not.toHaveBeenCalled();
    (document.activeElement as HTMLElement).blur();
    expect(press(document.body, init).defaultPrevented).toBe(true);
    await waitFor(() => expect(chrome.chrome.command).toHaveBeenCalledTimes(1));
  });
});

// The desktop tells of Ctrl+Q as it is pressed, while the keys typed before it may still be on
// their way to the page; the key itself comes after them.
describe('Ctrl+Q told ahead of the keys typed before it', () => {
  it.each([
    ['signed in', true],
    ['signed out', false],
  ])('quits at once %s, and its key, when it comes, quits nothing more', async (_when, ready) => {
    const chrome = renderBar({ ready });
    const field = document.createElement('textarea');
    document.body.append(field);
    field.focus();
    chrome.quitKeys();
    await waitFor(() => expect(chrome.chrome.command).toHaveBeenCalledWith('quit'));
    const key = press(field, { key: 'q', ctrlKey: true });
    expect(key.defaultPrevented).toBe(true);
    await act(async () => {});
    expect(chrome.chrome.command).toHaveBeenCalledTimes(1);
    // The quit did not end the program: a later Ctrl+Q, told or not, quits again.
    press(field, { key: 'q', ctrlKey: true });
    await waitFor(() => expect(chrome.chrome.command).toHaveBeenCalledTimes(2));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('leaves a quit held by an open form to its key, which says why', async () => {
    const chrome = renderBar();
    const form = document.createElement('dialog');
    form.setAttribute('open', '');
    const field = document.createElement('input');
    form.append(field);
    document.body.append(form);
    field.focus();
    chrome.quitKeys();
    await act(async () => {});
    expect(screen.queryByRole('alert')).toBeNull();
    expect(press(field, { key: 'q', ctrlKey: true }).defaultPrevented).toBe(true);
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', QUIT_BLOCKED);
    expect(chrome.chrome.command).not.toHaveBeenCalled();
  });
});

describe('global keys', () => {
  it('pauses workspace shortcuts while typing but still toggles the shortcuts dialog', async () => {
    const chrome = renderBar();
    const input = document.createElement('input');
    document.body.append(input);
    fireEvent.keyDown(input, { key: 'S', ctrlKey: true, shiftKey: true });
    expect(chrome.chrome.command).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: '/', ctrlKey: true });
    expect(await screen.findByRole('heading', { name: 'Keyboard shortcuts' })).toBeTruthy();
    fireEvent.keyDown(window, { key: '/', ctrlKey: true });
    await waitFor(() =>
      expect(screen.queryByRole('heading', { name: 'Keyboard shortcuts' })).toBeNull(),
    );
  });

  it('runs an available shortcut and leaves others alone while signed out', async () => {
    const chrome = renderBar({ ready: false });
    fireEvent.keyDown(window, { key: '1', ctrlKey: true });
    fireEvent.keyDown(window, { key: 'S', ctrlKey: true, shiftKey: true });
    fireEvent.keyDown(window, { key: 'u', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(chrome.chrome.command).toHaveBeenCalledTimes(1));
    expect(chrome.chrome.command).toHaveBeenCalledWith('updates');
  });

  it('never acts on characters typed with AltGr', async () => {
    const chrome = renderBar();
    const event = press(window, { key: 'q', ctrlKey: true, altKey: true }, true);
    expect(event.defaultPrevented).toBe(false);
    expect(chrome.chrome.command).not.toHaveBeenCalled();
  });
});

describe('window buttons', () => {
  it('toggle maximize takes the answer and resizes re-read the state', async () => {
    const chrome = renderBar();
    fireEvent.click(screen.getByRole('button', { name: 'Maximize window' }));
    expect(await screen.findByRole('button', { name: 'Restore window' })).toBeTruthy();
    vi.mocked(chrome.chrome.isMaximized).mockResolvedValue(false);
    act(() => chrome.resize());
    expect(await screen.findByRole('button', { name: 'Maximize window' })).toBeTruthy();
  });

  it('shows the window error when a button fails and clears it on the next action', async () => {
    const chrome = fakeChrome({
      minimize: vi.fn(async () => Promise.reject('WINDOW_UNAVAILABLE')),
    });
    renderBar({}, chrome);
    fireEvent.click(screen.getByRole('button', { name: 'Minimize window' }));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', WINDOW_ACTION_FAILED);
    fireEvent.click(screen.getByRole('button', { name: 'Close window' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(chrome.chrome.close).toHaveBeenCalled();
  });
});
