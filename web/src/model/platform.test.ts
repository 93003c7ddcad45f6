// The build's platform: a Windows build keeps the Windows texts, every other build names Linux,
// and no text of a Linux build's dictionaries or interface sends the user to Windows.
import { describe, expect, it } from 'vitest';
import { en } from '../i18n/en';
import { vi } from '../i18n/vi';
import { buildPlatform, PLATFORM } from './platform';

const texts = (tree: unknown): string[] =>
  typeof tree === 'string'
    ? [tree]
    : Object.values(tree as Record<string, unknown>).flatMap((node) => texts(node));

describe('build platform', () => {
  const LINUX_KEYRING = 'your desktop’s keyring (Secret Service)';
  it.each([
    [
      'windows',
      'Windows',
      'Windows Settings > System > Notifications',
      'Windows Credential Manager',
    ],
    ['linux', 'Linux', 'your desktop’s Settings > Notifications', LINUX_KEYRING],
    [undefined, 'Linux', 'your desktop’s Settings > Notifications', LINUX_KEYRING],
    ['Windows', 'Linux', 'your desktop’s Settings > Notifications', LINUX_KEYRING],
  ])('%s builds name %s', (setting, name, hint, keyring) => {
    expect(buildPlatform(setting).name).toBe(name);
    expect(buildPlatform(setting).notificationSettings.en).toBe(hint);
    expect(buildPlatform(setting).keyring.en).toBe(keyring);
  });

  it('leaves Windows out of a Linux build’s texts', () => {
    expect(PLATFORM.name).toBe('Linux');
    for (const dictionary of [en, vi]) {
      expect(texts(dictionary).filter((text) => /windows/i.test(text))).toEqual([]);
    }
  });
});
