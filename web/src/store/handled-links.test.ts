// @vitest-environment happy-dom
// The deep-link addresses a window's page acted on: known again after a reload, kept only as
// digests (a sign-in address carries a one-time code), and only the newest fifty.
import { afterEach, describe, expect, it } from 'vitest';
import { handledLinks } from './handled-links';

afterEach(() => sessionStorage.clear());

describe('handledLinks', () => {
  it('knows an address it acted on, without keeping the address itself', async () => {
    const callback = 'talvor://auth/callback?code=one-time-secret&state=s';
    expect(await handledLinks.seen(callback)).toBe(false);
    await handledLinks.remember(callback);
    expect(await handledLinks.seen(callback)).toBe(true);
    expect(await handledLinks.seen(`${callback}x`)).toBe(false);
    expect(JSON.stringify({ ...sessionStorage })).not.toContain('secret');
  });

  it('keeps the newest fifty, and an address acted on again counts as new', async () => {
    await handledLinks.remember('talvor://notifications/0');
    await handledLinks.remember('talvor://notifications/1');
    for (let n = 2; n <= 50; n += 1) await handledLinks.remember(`talvor://notifications/${n}`);
    await handledLinks.remember('talvor://notifications/0');
    expect(await handledLinks.seen('talvor://notifications/1')).toBe(false);
    expect(await handledLinks.seen('talvor://notifications/0')).toBe(true);
    expect(await handledLinks.seen('talvor://notifications/2')).toBe(true);
    sessionStorage.setItem('talvor-handled-links-v1', '{not json');
    expect(await handledLinks.seen('talvor://notifications/0')).toBe(false);
  });
});
