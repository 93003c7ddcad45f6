// @vitest-environment happy-dom
// The sign-in card: what it shows while idle, busy, pending and failed, and what its buttons do.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SignInCard } from './signin-card';

afterEach(cleanup);

function renderCard(props: Partial<Parameters<typeof SignInCard>[0]> = {}) {
  const onGoogle = vi.fn();
  const onEmail = vi.fn();
  render(
    <SignInCard
      busy={false}
      pending={false}
      error={null}
      onGoogle={onGoogle}
      onEmail={onEmail}
      {...props}
    />,
  );
  return { onGoogle, onEmail };
}

describe('sign-in card', () => {
  it('is a labelled region whose buttons report the choice', () => {
    const { onGoogle, onEmail } = renderCard();
    expect(screen.getByRole('region', { name: 'Your workspace starts here' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Continue with Google' }));
    fireEvent.click(screen.getByRole('button', { name: 'Continue with email' }));
    expect(onGoogle).toHaveBeenCalledTimes(1);
    expect(onEmail).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('disables both buttons while busy', () => {
    renderCard({ busy: true });
    const google = screen.getByRole('button', { name: 'Connecting...' }) as HTMLButtonElement;
    expect(google.disabled).toBe(true);
    expect(google.getAttribute('aria-busy')).toBe('true');
    expect(
      (screen.getByRole('button', { name: 'Continue with email' }) as HTMLButtonElement).disabled,
    ).toBe(true);
  });

  it('shows the pending hint only while no error is shown', () => {
    renderCard({ pending: true });
    expect(screen.getByRole('status').textContent).toBe(
      'Finish signing in in your browser, then return to Talvor.',
    );
    cleanup();
    renderCard({ pending: true, error: 'This account is suspended.' });
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('This account is suspended.');
  });
});
