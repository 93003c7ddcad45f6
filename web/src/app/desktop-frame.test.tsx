// @vitest-environment happy-dom
// The frame around the content: title, theme and accent of a ready workspace, the suppressed
// context menu, and the recovery view of a screen that fails to render.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DesktopFrame } from './desktop-app';
import { paintRootAsRemembered } from './theme-color';
import type { DesktopChrome } from './desktop-chrome';
import type { ReadyWorkspace, WorkspaceState } from '../store/workspace-contract';

afterEach(cleanup);

const chrome: DesktopChrome = {
  minimize: async () => null,
  close: async () => null,
  isMaximized: async () => false,
  toggleMaximize: async () => false,
  startDragging: async () => null,
  onResize: () => () => {},
  onQuitKeys: () => () => {},
  command: async () => null,
};

const ready = {
  kind: 'ready',
  primaryColor: 'teal',
  preferences: { dark: true },
} as unknown as ReadyWorkspace;

function Broken(): never {
  throw new Error('render failed');
}

const frame = (workspace: WorkspaceState, children: React.ReactNode = null) =>
  render(
    <DesktopFrame
      workspace={workspace}
      title="Notes"
      chrome={chrome}
      updateReady={false}
      onRestartUpdate={() => {}}
    >
      {children}
    </DesktopFrame>,
  );

describe('DesktopFrame', () => {
  it('shows Welcome and the light chrome until a workspace is ready', () => {
    const { container } = frame({ kind: 'signed-out' });
    expect(screen.getByText('Welcome')).toBeTruthy();
    expect(container.firstElementChild!.className).toBe('desktop-frame');
  });

  it('titles a ready workspace and applies its theme and accent', () => {
    const { container } = frame(ready);
    const root = container.firstElementChild as HTMLElement;
    expect(screen.getByText('Notes')).toBeTruthy();
    expect(root.className).toBe('desktop-frame theme-dark');
    expect(root.style.getPropertyValue('--primary')).toBe('#0f766e');
  });

  it('declares the colour it is drawn on for the window, light or dark', () => {
    const color = () =>
      document.head.querySelector<HTMLMetaElement>('meta[name="theme-color"]')?.content;
    const { rerender } = frame({ kind: 'signed-out' });
    expect(color()).toBe('#ffffff');
    rerender(
      <DesktopFrame
        workspace={ready}
        chrome={chrome}
        updateReady={false}
        onRestartUpdate={() => {}}
      />,
    );
    expect(color()).toBe('#111827');
    expect(document.head.querySelectorAll('meta[name="theme-color"]')).toHaveLength(1);
    // What the engine paints while no page draws: the root's background.
    expect(document.documentElement.style.backgroundColor).toBe('#111827');
  });

  it('draws the start screen as the workspace last shown was, until the workspace is read', () => {
    const loading: WorkspaceState = { kind: 'loading', message: 'Opening' };
    const classOf = (container: HTMLElement) => container.firstElementChild!.className;
    window.localStorage.clear();
    const first = frame(loading);
    expect(classOf(first.container)).toBe('desktop-frame');
    first.unmount();

    frame(ready).unmount();
    document.documentElement.style.backgroundColor = '';
    paintRootAsRemembered();
    expect(document.documentElement.style.backgroundColor).toBe('#111827');
    const next = frame(loading);
    expect(classOf(next.container)).toBe('desktop-frame theme-dark');
    next.unmount();

    // A workspace shown light, or none (signed out), is drawn light at the next start.
    frame({ kind: 'signed-out' }).unmount();
    expect(classOf(frame(loading).container)).toBe('desktop-frame');
  });

  it('cancels the context menu while mounted', () => {
    const { unmount } = frame({ kind: 'signed-out' });
    const event = new MouseEvent('contextmenu', { cancelable: true, bubbles: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    unmount();
    const later = new MouseEvent('contextmenu', { cancelable: true, bubbles: true });
    document.body.dispatchEvent(later);
    expect(later.defaultPrevented).toBe(false);
  });

  it('replaces a view that throws and keeps the title bar', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    frame(ready, <Broken />);
    expect(screen.getByRole('heading', { name: 'Could not display this view' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reopen Talvor' })).toBeTruthy();
    expect(screen.getByRole('menubar', { name: 'Application menus' })).toBeTruthy();
    vi.restoreAllMocks();
  });
});
