// The forms' shared rules: modes, expiry, operation ids by payload and the action request.
import { afterEach, describe, expect, it } from 'vitest';
import { setAssistantFetcher } from '../request-client';
import {
  PayloadOperationIds,
  bearerHeaders,
  isDeleteForm,
  isExpiredForm,
  isFindForm,
  sendFormAction,
} from './form-action';
import { fakeActions } from './form-test-support';

afterEach(() => setAssistantFetcher(null));

describe('form modes', () => {
  it.each([
    [{ action: 'find' }, true, false],
    [{ action: 'delete' }, true, true],
    [{ action: 'update' }, true, false],
    [{ action: 'update', id: 'x' }, false, false],
    [{ action: 'update', id: 'x', resultMode: 'delete' }, false, true],
    [{ action: 'find', resultMode: 'delete' }, true, true],
    [{ action: 'create' }, false, false],
  ])('%j: find %s, delete %s', (form, find, remove) => {
    expect(isFindForm(form)).toBe(find);
    expect(isDeleteForm(form)).toBe(remove);
  });

  it('expires after its expiresAt and not before', () => {
    const now = Date.parse('2026-05-01T10:00:00.000Z');
    expect(isExpiredForm({ expiresAt: '2026-05-01T09:59:59.999Z' }, now)).toBe(true);
    expect(isExpiredForm({ expiresAt: '2026-05-01T10:00:00.000Z' }, now)).toBe(false);
    expect(isExpiredForm({ expiresAt: 'soon' }, now)).toBe(false);
    expect(isExpiredForm({}, now)).toBe(false);
  });
});

describe('operation ids', () => {
  it('reuses the id of a payload seen before and draws a new one for another', () => {
    let drawn = 0;
    const ids = new PayloadOperationIds(() => `op-${++drawn}`);
    const first = ids.idFor({ action: 'add', data: { title: 'A' } });
    expect(ids.idFor({ action: 'add', data: { title: 'B' } })).toBe('op-2');
    expect(ids.idFor({ action: 'add', data: { title: 'A' } })).toBe(first);
  });
});

describe('sendFormAction', () => {
  it.each([
    [{ status: 409, body: { error: 'Conflict' } }, 'Conflict'],
    [{ status: 200, body: { success: false, message: 'Nope' } }, 'Nope'],
    [{ status: 500, body: {} }, 'Action failed.'],
    [
      { status: 400, body: { error: 'AI_ACTION_TOKEN_EXPIRED' } },
      'This request has expired. Refresh it before saving.',
    ],
  ])('fails on %j with "%s"', async (answer, message) => {
    fakeActions([answer]);
    await expect(sendFormAction({ action: 'add' })).rejects.toThrow(message);
  });

  it('answers a 409 duplicate with its result and passes a success on', async () => {
    const actions = fakeActions([
      { status: 409, body: { error: 'dup', duplicateResult: { action: 'find', results: [] } } },
      { body: { success: true, id: 'n1' } },
    ]);
    await expect(sendFormAction({ action: 'add' })).resolves.toEqual({
      action: 'find',
      results: [],
      resultMode: 'duplicate',
    });
    await expect(
      sendFormAction({ action: 'add' }, await bearerHeaders(() => 'abc')),
    ).resolves.toMatchObject({ id: 'n1' });
    expect(actions.sent[1].path).toBe('/api/v1/actions');
    expect(actions.sent[1].headers.Authorization).toBe('Bearer abc');
  });
});
