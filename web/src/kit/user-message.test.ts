// The user-facing text of a failed save.
import { describe, expect, it } from 'vitest';
import {
  DEFAULT_SAVE_FAILURE,
  STORAGE_UNAVAILABLE_TEXT,
  UserMessageError,
  storageAwareMessage,
  userMessage,
} from './user-message';

describe('userMessage', () => {
  it.each([
    [
      new Error('SYNC_CONFLICT'),
      'This item changed on another device. Your draft is kept. Review the latest version and try again.',
    ],
    [
      'REMINDER_CHANGED',
      'This reminder has already changed. Close it and review the current due date before trying again.',
    ],
    [
      new Error('ENTITY_DELETED'),
      'This item was deleted. Close the editor to see your current workspace.',
    ],
    ['AUTH_REQUIRED', 'Please sign in again to continue. Your saved work is safe.'],
    [new UserMessageError('Pick a list first.'), 'Pick a list first.'],
    [
      'STORAGE_UNAVAILABLE',
      "Talvor couldn't write to this computer's disk; it may be full. Your changes are kept in this window until there is space: free some space, then save again.",
    ],
    [new Error('STORAGE_BUSY'), DEFAULT_SAVE_FAILURE],
    [new Error('toString'), DEFAULT_SAVE_FAILURE],
    [undefined, DEFAULT_SAVE_FAILURE],
  ])('%s', (error, text) => {
    expect(userMessage(error)).toBe(text);
  });

  it('uses the given fallback for unknown failures', () => {
    expect(userMessage(new Error('NOPE'), 'Could not upload.')).toBe('Could not upload.');
  });
});

describe('storageAwareMessage', () => {
  it.each([
    [new Error('STORAGE_UNAVAILABLE'), STORAGE_UNAVAILABLE_TEXT],
    ['STORAGE_UNAVAILABLE', STORAGE_UNAVAILABLE_TEXT],
    [new Error('STORAGE_BUSY'), 'Check the time.'],
    [new Error('SYNC_CONFLICT'), 'Check the time.'],
    [undefined, 'Check the time.'],
  ])('%s', (error, text) => {
    expect(storageAwareMessage(error, 'Check the time.')).toBe(text);
  });
});
