// The chunked vault: piece splitting by code points, the crash-safe write order, the index that
// lets sign-out remove everything, and the activation addresses.

import { describe, expect, it } from 'vitest';
import { activationAddress } from './activations';
import {
  ChunkedVault,
  PromiseChain,
  VAULT_INDEX_KEY,
  splitCodePoints,
  type VaultBackend,
} from './vault';

/** An in-memory vault and control store that records every write and can crash on demand. */
class MemoryBackend implements VaultBackend {
  secrets = new Map<string, string>();
  controls = new Map<string, unknown>();
  log: string[] = [];
  crashAfter = Infinity;
  private counter = 0;
  private writes = 0;

  private step(entry: string) {
    if (this.writes >= this.crashAfter) throw new Error('CRASH');
    this.writes += 1;
    this.log.push(entry);
  }
  async vaultGet(key: string) {
    return this.secrets.get(key) ?? null;
  }
  async vaultSet(key: string, value: string | null) {
    this.step(`${value === null ? 'delete' : 'set'} ${key}`);
    if (value === null) this.secrets.delete(key);
    else this.secrets.set(key, value);
  }
  async controlGet(key: string) {
    return this.controls.has(key) ? structuredClone(this.controls.get(key)) : null;
  }
  async controlSet(key: string, value: unknown) {
    this.step(`index ${JSON.stringify(value)}`);
    this.controls.set(key, structuredClone(value));
  }
  newId() {
    this.counter += 1;
    return `0190c000-0000-7000-8000-${String(this.counter).padStart(12, '0')}`;
  }
}

const vaultOver = (backend: MemoryBackend) => new ChunkedVault(backend, new PromiseChain());

describe('chunked vault', () => {
  it('stores 1,201 code points as pieces of 500, 500 and 201 without splitting a character', async () => {
    // Astral characters sit on both sides of each piece boundary.
    const points = Array.from({ length: 1201 }, (_, index) =>
      [498, 499, 500, 501, 999, 1000].includes(index)
        ? '😀'
        : String.fromCharCode(97 + (index % 26)),
    );
    const value = points.join('');
    const backend = new MemoryBackend();
    const vault = vaultOver(backend);
    await vault.setItem('session', value);
    const manifest = JSON.parse(backend.secrets.get('session')!) as { keys: string[] };
    const pieces = manifest.keys.map((key) => backend.secrets.get(key)!);
    expect(pieces.map((piece) => Array.from(piece).length)).toEqual([500, 500, 201]);
    expect(pieces.every((piece) => !/^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/.test(piece))).toBe(true);
    expect(await vault.getItem('session')).toBe(value);
    expect(splitCodePoints('')).toEqual([]);
    await vault.setItem('empty', '');
    expect(await vault.getItem('empty')).toBe('');
    expect(await vault.getItem('never')).toBeNull();
  });

  it('deletes old pieces only after the new manifest is stored', async () => {
    const backend = new MemoryBackend();
    const vault = vaultOver(backend);
    await vault.setItem('k', 'old value');
    const oldPiece = (JSON.parse(backend.secrets.get('k')!) as { keys: string[] }).keys[0];
    backend.log = [];
    await vault.setItem('k', 'new value');
    const newPiece = (JSON.parse(backend.secrets.get('k')!) as { keys: string[] }).keys[0];
    const position = (entry: string) => backend.log.indexOf(entry);
    expect(position(`set ${newPiece}`)).toBeLessThan(position('set k'));
    expect(position('set k')).toBeLessThan(position(`delete ${oldPiece}`));
    expect(backend.controls.get(VAULT_INDEX_KEY)).toEqual(['k', newPiece]);
    expect(await vault.getItem('k')).toBe('new value');
  });

  it('reads a manifest whose piece is gone as unavailable', async () => {
    const backend = new MemoryBackend();
    const vault = vaultOver(backend);
    await vault.setItem('k', 'x'.repeat(700));
    const [first] = (JSON.parse(backend.secrets.get('k')!) as { keys: string[] }).keys;
    backend.secrets.delete(first);
    await expect(vault.getItem('k')).rejects.toThrow('VAULT_UNAVAILABLE');
  });

  it('leaves a readable value and a complete index after a crash between any two steps', async () => {
    const probe = new MemoryBackend();
    await vaultOver(probe).setItem('k', 'a'.repeat(600));
    probe.log = [];
    await vaultOver(probe).setItem('k', 'b'.repeat(600));
    const steps = probe.log.length;

    for (let crashAt = 0; crashAt <= steps; crashAt += 1) {
      const backend = new MemoryBackend();
      const vault = vaultOver(backend);
      await vault.setItem('k', 'a'.repeat(600));
      backend.crashAfter = backend.log.length + crashAt;
      await vault.setItem('k', 'b'.repeat(600)).catch(() => undefined);
      backend.crashAfter = Infinity;
      expect(['a'.repeat(600), 'b'.repeat(600)]).toContain(await vault.getItem('k'));
      // Everything written is listed, so a wipe removes every key.
      await vault.wipe(() => undefined);
      expect([...backend.secrets.keys()]).toEqual([]);
      expect(backend.controls.get('oauth-started')).toBeNull();
    }
  });

  it('removes a value with its pieces from the vault and the index', async () => {
    const backend = new MemoryBackend();
    const vault = vaultOver(backend);
    await vault.setItem('a', 'x'.repeat(501));
    await vault.setItem('b', 'kept');
    await vault.removeItem('a');
    expect(await vault.getItem('a')).toBeNull();
    expect(await vault.getItem('b')).toBe('kept');
    expect(
      (backend.controls.get(VAULT_INDEX_KEY) as string[]).filter((key) => key.startsWith('a')),
    ).toEqual([]);
  });
});

describe('activation addresses', () => {
  it.each([
    ['notifications', 'talvor://notifications'],
    [
      'notification:0190a000-0000-7000-8000-000000000001',
      'talvor://notifications/0190a000-0000-7000-8000-000000000001',
    ],
    ['something else', null],
  ])('turns %s into %s', (argument, address) => {
    expect(activationAddress(argument)).toBe(address);
  });
});
