// @vitest-environment happy-dom
// "Sign in again" appears only where the session can be restored and the text beside it, or the
// refused session, asks for it.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { asksToSignIn, SignInAgainButton, SignInAgainContext } from './sign-in-again';
import { userMessage } from './user-message';

afterEach(cleanup);

describe('SignInAgainButton', () => {
  it.each([
    ['no way to sign in again', null, undefined, false],
    ['an accepted session', false, undefined, false],
    ['a refused session', true, undefined, true],
    ['a text that asks, session not yet known refused', false, true, true],
    ['a text that does not ask, session refused', true, false, false],
  ])('with %s shows the button: %s', (_case, needed, asked, shown) => {
    const start = vi.fn();
    render(
      <SignInAgainContext.Provider value={needed === null ? null : { needed, start }}>
        <SignInAgainButton asked={asked} />
      </SignInAgainContext.Provider>,
    );
    const button = screen.queryByRole('button', { name: 'Sign in again' });
    expect(button !== null).toBe(shown);
    if (button) {
      fireEvent.click(button);
      expect(start).toHaveBeenCalledTimes(1);
    }
  });

  it('recognises the saved-work text of a refused session only', () => {
    expect(asksToSignIn(userMessage('AUTH_REQUIRED'))).toBe(true);
    expect(asksToSignIn(userMessage('SYNC_CONFLICT'))).toBe(false);
    expect(asksToSignIn('')).toBe(false);
  });
});
