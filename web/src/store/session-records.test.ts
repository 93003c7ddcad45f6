// The account and sign-out records answered from what the page last read or wrote; every other
// control record, and any record whose last write failed, read from the desktop.

import { afterEach, describe, expect, it } from 'vitest';
import { FakeDesktop } from './fake-desktop';
import { sessionControl } from './session-records';
import { desktopFetch } from './session-services';
import { DEVICE, USER } from './test-support';

let cleanup: () => void = () => undefined;
afterEach(() => cleanup());

function desktop() {
  const fake = new FakeDesktop();
  cleanup = fake.install();
  return fake;
}

const reads = (fake: FakeDesktop, key: string) =>
  fake.commands('control_get').filter((call) => call.args.key === key).length;

const ACCOUNT = { userId: USER, deviceId: DEVICE, email: 'a@b', initializedAt: 'then' };

describe('session records', () => {
  it('reads the account and sign-out records once, and every other record each time', async () => {
    const fake = desktop();
    fake.controls.set('account', JSON.stringify(ACCOUNT));
    fake.controls.set('device-id', JSON.stringify(DEVICE));
    for (let round = 0; round < 3; round += 1) {
      expect(await sessionControl.get('account')).toEqual(ACCOUNT);
      expect(await sessionControl.get('logout-pending')).toBeNull();
      expect(await sessionControl.get('device-id')).toBe(DEVICE);
    }
    expect([
      reads(fake, 'account'),
      reads(fake, 'logout-pending'),
      reads(fake, 'device-id'),
    ]).toEqual([1, 1, 3]);
    // What a caller does with an answer does not change the next one.
    ((await sessionControl.get<typeof ACCOUNT>('account')) as typeof ACCOUNT).userId = 'changed';
    expect(await sessionControl.get('account')).toEqual(ACCOUNT);
  });

  it('answers what was written, as the desktop keeps it, and asks again after a failed write', async () => {
    const fake = desktop();
    await sessionControl.set('logout-pending', { ...ACCOUNT, note: undefined });
    expect(await sessionControl.get('logout-pending')).toEqual(ACCOUNT);
    await sessionControl.set('logout-pending', null);
    expect(await sessionControl.get('logout-pending')).toBeNull();
    expect(reads(fake, 'logout-pending')).toBe(0);

    fake.refuseNext.set('control_set', 'STORAGE_UNAVAILABLE');
    await expect(sessionControl.set('account', ACCOUNT)).rejects.toBe('STORAGE_UNAVAILABLE');
    expect(await sessionControl.get('account')).toBeNull();
    expect(reads(fake, 'account')).toBe(1);
  });

  it('does not keep an answer read while a write was under way', async () => {
    const fake = desktop();
    fake.controls.set('account', JSON.stringify(ACCOUNT));
    let store: () => void = () => undefined;
    fake.handlers.set(
      'control_set',
      (args) =>
        new Promise((resolve) => {
          store = () => {
            fake.controls.set(String(args.key), JSON.stringify(args.value ?? null));
            resolve(null);
          };
        }),
    );
    const writing = sessionControl.set('account', null);
    const during = await sessionControl.get('account');
    store();
    await writing;
    fake.handlers.delete('control_set');
    expect(during).toEqual(ACCOUNT);
    expect(await sessionControl.get('account')).toBeNull();
    expect(reads(fake, 'account')).toBe(1);
  });

  it("stops the program's web service requests once a sign-out is written", async () => {
    const fake = desktop();
    fake.controls.set('account', JSON.stringify(ACCOUNT));
    await sessionControl.set('logout-pending', ACCOUNT);
    const refused = await desktopFetch('/api/sync/pull', { method: 'POST', body: '{}' }).catch(
      (error: Error) => error.message,
    );
    expect(refused).toBe('AUTH_REQUIRED');
    expect(fake.commands('api_request')).toHaveLength(0);
    expect(reads(fake, 'logout-pending')).toBe(0);
  });

  it('keeps nothing from one desktop for another', async () => {
    desktop().controls.set('account', JSON.stringify(ACCOUNT));
    expect(await sessionControl.get('account')).toEqual(ACCOUNT);
    cleanup();
    desktop();
    expect(await sessionControl.get('account')).toBeNull();
  });
});
