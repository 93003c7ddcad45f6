// @vitest-environment happy-dom
// The one-time close explanation: shown when the desktop asks, Minimise records it and puts the
// window away (even when the record cannot be written), Quit Talvor ends the program.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeDesktop } from '../store/fake-desktop';
import { CLOSE_NOTICE_COMMAND, CLOSE_NOTICE_KEY, CloseNotice } from './close-notice';

let uninstall: () => void = () => undefined;
afterEach(() => {
  cleanup();
  uninstall();
});

const noticeOpen = () =>
  document.querySelector<HTMLDialogElement>('dialog.desktop-close-notice')?.open === true;

async function shown(desktop: FakeDesktop) {
  render(<CloseNotice />);
  await waitFor(() => expect(desktop.listenerCount('desktop-command')).toBe(1));
  act(() => desktop.emit('desktop-command', 'settings'));
  expect(noticeOpen()).toBe(false);
  act(() => desktop.emit('desktop-command', CLOSE_NOTICE_COMMAND));
  await waitFor(() => expect(noticeOpen()).toBe(true));
  expect(screen.getByText('Talvor keeps running')).toBeTruthy();
}

describe('CloseNotice', () => {
  it.each([
    ['writes its record, then minimises', null],
    ['minimises even when the record cannot be written', 'STORAGE_UNAVAILABLE'],
  ])('%s', async (_name, refusal) => {
    const desktop = new FakeDesktop();
    uninstall = desktop.install();
    desktop.handlers.set('plugin:window|minimize', () => null);
    if (refusal) desktop.refuseNext.set('control_set', refusal);
    await shown(desktop);
    fireEvent.click(screen.getByRole('button', { name: 'Minimise' }));
    await waitFor(() => expect(desktop.commands('plugin:window|minimize')).toHaveLength(1));
    expect(desktop.commands('control_set')[0]?.args).toEqual({
      key: CLOSE_NOTICE_KEY,
      value: { seen: true },
    });
    expect(noticeOpen()).toBe(false);
  });

  it('quits through the menu command', async () => {
    const desktop = new FakeDesktop();
    uninstall = desktop.install();
    desktop.handlers.set('desktop_run_command', () => null);
    await shown(desktop);
    fireEvent.click(screen.getByRole('button', { name: 'Quit Talvor' }));
    await waitFor(() =>
      expect(desktop.commands('desktop_run_command')[0]?.args).toEqual({ command: 'quit' }),
    );
    expect(desktop.commands('plugin:window|minimize')).toHaveLength(0);
  });
});
