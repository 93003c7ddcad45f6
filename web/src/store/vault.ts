// The chunked credential vault: values cut into pieces of at most 500 code points under a
// manifest, every key listed in "vault-index" so that sign-out can remove them all.

import { v7 as uuidv7 } from 'uuid';
import { control, vault } from './bridge';

/** Runs work one item after another; a failed item does not stop the items behind it. */
export class PromiseChain {
  private tail: Promise<unknown> = Promise.resolve();
  /** How many items were queued so far. */
  queued = 0;

  run<T>(work: () => Promise<T> | T): Promise<T> {
    this.queued += 1;
    const result = this.tail.then(work);
    this.tail = result.then(
      () => undefined,
      () => undefined,
    );
    return result;
  }

  /** Settles once everything queued so far has settled. */
  idle(): Promise<void> {
    return this.tail.then(() => undefined);
  }
}

/** The storage that sign-in keeps its records in. */
export interface TextStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export interface VaultBackend {
  vaultGet(key: string): Promise<string | null>;
  vaultSet(key: string, value: string | null): Promise<unknown>;
  controlGet(key: string): Promise<unknown>;
  controlSet(key: string, value: unknown): Promise<unknown>;
  newId(): string;
}

export const VAULT_INDEX_KEY = 'vault-index';
export const PIECE_CODE_POINTS = 500;

const desktopBackend: VaultBackend = {
  vaultGet: vault.get,
  vaultSet: vault.set,
  controlGet: control.get,
  controlSet: control.set,
  newId: uuidv7,
};

/** Every vault operation of the interface goes through this one chain. */
export const sharedVaultChain = new PromiseChain();

/** Cuts a text into pieces of whole code points; an astral character is never split. */
export function splitCodePoints(value: string, size = PIECE_CODE_POINTS): string[] {
  const points = Array.from(value);
  const pieces: string[] = [];
  for (let start = 0; start < points.length; start += size) {
    pieces.push(points.slice(start, start + size).join(''));
  }
  return pieces;
}

function manifestKeys(text: string | null): string[] | null {
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error('VAULT_UNAVAILABLE');
  }
  const keys = (parsed as { keys?: unknown } | null)?.keys;
  if (!Array.isArray(keys) || keys.some((key) => typeof key !== 'string')) {
    throw new Error('VAULT_UNAVAILABLE');
  }
  return keys as string[];
}

export class ChunkedVault implements TextStorage {
  constructor(
    private readonly backend: VaultBackend = desktopBackend,
    private readonly chain: PromiseChain = sharedVaultChain,
  ) {}

  private async indexKeys(): Promise<string[]> {
    const stored = await this.backend.controlGet(VAULT_INDEX_KEY);
    return Array.isArray(stored) ? stored.filter((key) => typeof key === 'string') : [];
  }

  private async addToIndex(keys: string[]): Promise<void> {
    const index = await this.indexKeys();
    const merged = [...new Set([...index, ...keys])];
    await this.backend.controlSet(VAULT_INDEX_KEY, merged);
  }

  private async deleteKeys(keys: string[]): Promise<void> {
    for (const key of keys) await this.backend.vaultSet(key, null);
    const gone = new Set(keys);
    const index = await this.indexKeys();
    await this.backend.controlSet(
      VAULT_INDEX_KEY,
      index.filter((key) => !gone.has(key)),
    );
  }

  // A damaged manifest must not make its key impossible to replace or remove; whatever pieces
  // it named stay in the index and go with the next wipe.
  private async readablePieces(key: string): Promise<string[]> {
    const text = await this.backend.vaultGet(key);
    try {
      return manifestKeys(text) ?? [];
    } catch {
      return [];
    }
  }

  getItem(key: string): Promise<string | null> {
    return this.chain.run(async () => {
      const keys = manifestKeys(await this.backend.vaultGet(key));
      if (keys === null) return null;
      const pieces = await Promise.all(keys.map((piece) => this.backend.vaultGet(piece)));
      if (pieces.some((piece) => piece === null)) throw new Error('VAULT_UNAVAILABLE');
      return pieces.join('');
    });
  }

  // Order matters for crash safety: each key is indexed before it is written, new pieces are
  // written before the manifest that names them, and old pieces go only after it is stored.
  setItem(key: string, value: string): Promise<void> {
    return this.chain.run(async () => {
      const oldKeys = await this.readablePieces(key);
      const pieceKeys: string[] = [];
      for (const piece of splitCodePoints(value)) {
        const pieceKey = `${key}:${this.backend.newId()}`;
        await this.addToIndex([pieceKey]);
        await this.backend.vaultSet(pieceKey, piece);
        pieceKeys.push(pieceKey);
      }
      await this.addToIndex([key]);
      await this.backend.vaultSet(key, JSON.stringify({ keys: pieceKeys }));
      if (oldKeys.length > 0) await this.deleteKeys(oldKeys);
    });
  }

  removeItem(key: string): Promise<void> {
    return this.chain.run(async () => {
      await this.deleteKeys([key, ...(await this.readablePieces(key))]);
    });
  }

  /** Removes every key the interface ever wrote, after cancelling any sign-in in progress. */
  async wipe(cancelSignIn: () => Promise<unknown> | unknown): Promise<void> {
    await cancelSignIn();
    await this.chain.run(async () => {
      await this.deleteKeys(await this.indexKeys());
    });
    await this.backend.controlSet('oauth-started', null);
  }
}
