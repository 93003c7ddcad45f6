// The fake web service's state on disk, for a service that carries on where it stopped: one file
// holding accounts, sessions, workspaces, files and conversations, written whole under
// "<name>.part", flushed and moved onto its name, so that a write cut short leaves the last
// complete state. A file that cannot be read or is damaged stops the start: it is never replaced
// by an empty state, since the devices that synced with it would find their workspaces refused.
// One service at a time keeps a file: it holds a lock on "<name>.lock" from before its first read.
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import { mkdir, open, rename, unlink } from 'node:fs/promises';
import path from 'node:path';

import { restoreReplays, storedReplays, type Replay } from './api-v1.ts';
import { restoreAssistant, storedAssistant } from './assistant.ts';
import {
  restoreContentFiles,
  storedContentFiles,
  type StoredAccountFiles,
} from './content-files.ts';
import { LockHeld, lockFile, type FileLock } from './file-lock.ts';
import type { FakeService } from './server.ts';
import { isPasswordDigest, type StoredServiceState } from './state.ts';
import type { StoredWorkspace } from './workspace.ts';

export const STATE_FORMAT = 'talvor-fake-service-state';
export const STATE_VERSION = 1;

export interface StoredState {
  service: StoredServiceState;
  workspaces: StoredWorkspace[];
  files: StoredAccountFiles[];
  assistant: ReturnType<typeof storedAssistant>;
  replays: [string, [string, Replay][]][];
}

/** A state file that cannot be used; the message names the file and what to do. */
export class StateFileError extends Error {}

/** The state file is kept by another service, which holds its lock; it was not read. */
export class StateFileHeld extends StateFileError {}

export function captureState(service: FakeService): StoredState {
  return {
    service: service.state.stored(),
    workspaces: service.workspaces.all().map((workspace) => workspace.stored()),
    files: storedContentFiles(service.workspaces),
    assistant: storedAssistant(service.workspaces),
    replays: storedReplays(service.workspaces),
  };
}

// ---- checks of a stored state -------------------------------------------------------------
// The digest already tells a damaged file; these catch a file this version did not write, with
// a reason a person can act on rather than a failure deep inside a request.

type Loose = Record<string, unknown>;

function expect(condition: boolean, what: string): asserts condition {
  if (!condition) throw new StateFileError(what);
}

const isObject = (value: unknown): value is Loose =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const isSequence = (value: unknown) => isText(value) && /^(0|[1-9][0-9]*)$/.test(value);
const isPair = (value: unknown): value is [string, unknown] =>
  Array.isArray(value) && value.length === 2 && isText(value[0]);

function arrayOf(value: unknown, what: string, each: (item: unknown) => boolean): void {
  expect(Array.isArray(value), `${what} is not a list`);
  for (const item of value) expect(each(item), `${what} holds an entry it cannot read`);
}

function checkAccount(value: unknown): boolean {
  return (
    isObject(value) &&
    isText(value.id) &&
    isText(value.email) &&
    isText(value.displayName) &&
    (value.passwordDigest === null ||
      (isText(value.passwordDigest) && isPasswordDigest(value.passwordDigest))) &&
    ['approved', 'pending', 'suspended'].includes(value.access as string)
  );
}

function checkWorkspace(value: unknown): boolean {
  if (!isObject(value) || !isText(value.userId) || !isSequence(value.head)) return false;
  const projection = value.projection;
  if (!isObject(projection) || !Object.values(projection).every(Array.isArray)) return false;
  const lists = [
    'feed',
    'receipts',
    'writers',
    'timezoneOperations',
    'tokens',
    'tokenDigests',
  ] as const;
  if (!lists.every((name) => Array.isArray(value[name]))) return false;
  const feed = value.feed as unknown[];
  return (
    feed.every(
      (event) => isObject(event) && isSequence(event.sequence) && Array.isArray(event.snapshots),
    ) &&
    (value.receipts as unknown[]).every(isPair) &&
    (value.writers as unknown[]).every(isPair) &&
    (value.tokenDigests as unknown[]).every(isPair) &&
    isObject(value.timezone) &&
    isObject(value.appearance)
  );
}

const isStoredFile = (file: unknown) =>
  isObject(file) && isText(file.id) && isText(file.bytes) && isText(file.filename);

function checkState(value: unknown): StoredState {
  expect(isObject(value), 'holds no state');
  const { service, workspaces, files, assistant, replays } = value;
  expect(isObject(service), 'holds no accounts');
  arrayOf(service.accounts, 'its account list', checkAccount);
  arrayOf(service.sessions, 'its session list', (pair) => isPair(pair) && isText(pair[1]));
  arrayOf(workspaces, 'its workspace list', checkWorkspace);
  arrayOf(
    files,
    'its file list',
    (entry) =>
      isObject(entry) &&
      isText(entry.userId) &&
      Array.isArray(entry.images) &&
      Array.isArray(entry.documents) &&
      entry.images.every(isStoredFile) &&
      entry.documents.every(isStoredFile),
  );
  expect(
    isObject(assistant) && typeof assistant.counter === 'number',
    'holds no assistant conversations',
  );
  arrayOf(
    assistant.accounts,
    'its conversation list',
    (entry) => isObject(entry) && isText(entry.userId) && Array.isArray(entry.conversations),
  );
  arrayOf(replays, 'its list of answered API operations', (entry) => isPair(entry));
  return value as unknown as StoredState;
}

/** Replaces everything the service holds with a stored state, once it passed its checks. */
export function restoreState(service: FakeService, stored: unknown): void {
  const state = checkState(stored);
  service.state.restore(state.service);
  service.workspaces.restore(state.workspaces);
  restoreContentFiles(service.workspaces, state.files);
  restoreAssistant(service.workspaces, state.assistant);
  restoreReplays(service.workspaces, state.replays);
}

// ---- the file ------------------------------------------------------------------------------
// A header line {format, version, bytes, sha256} and then the state's JSON text: the digest
// tells a file that was cut short or changed on disk from one this service wrote.

const digestOf = (body: Buffer) => createHash('sha256').update(body).digest('hex');

export function encodeState(body: string): string {
  const bytes = Buffer.from(body, 'utf8');
  const header = {
    format: STATE_FORMAT,
    version: STATE_VERSION,
    bytes: bytes.length,
    sha256: digestOf(bytes),
  };
  return `${JSON.stringify(header)}\n${body}`;
}

/** The stored state in a file's bytes; a StateFileError names what is wrong with them. */
export function decodeState(content: Buffer): unknown {
  const newline = content.indexOf(0x0a);
  let header: unknown = null;
  try {
    header = JSON.parse(content.subarray(0, newline < 0 ? content.length : newline).toString());
  } catch {
    // Reported below.
  }
  if (!isObject(header)) {
    // A header that was cut short still begins as one.
    const start = `{"format":"${STATE_FORMAT}"`;
    const begun =
      content.length > 0 && start.startsWith(content.subarray(0, start.length).toString());
    expect(newline >= 0 || !begun, 'ends early: it was written only in part');
  }
  expect(
    isObject(header) && header.format === STATE_FORMAT,
    content.length === 0 ? 'is empty' : 'is not a state file of this service',
  );
  expect(
    header.version === STATE_VERSION,
    `was written in another format (version ${String(header.version)})`,
  );
  const body = newline < 0 ? Buffer.alloc(0) : content.subarray(newline + 1);
  expect(
    typeof header.bytes !== 'number' || body.length >= header.bytes,
    'ends early: it was written only in part',
  );
  expect(
    body.length === header.bytes && digestOf(body) === header.sha256,
    'is damaged: its contents do not match its checksum',
  );
  try {
    return JSON.parse(body.toString('utf8'));
  } catch {
    throw new StateFileError('is damaged: its contents are not readable');
  }
}

const LEFT_ALONE = 'It was left as it is: move it away to start the fake service empty.';

/**
 * Takes the lock that makes this process the one keeping the state file, before anything reads
 * it; throws a StateFileHeld when another has it.
 */
export function claimStateFile(file: string): FileLock {
  try {
    mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
    return lockFile(`${file}.lock`);
  } catch (error) {
    if (error instanceof LockHeld) {
      throw new StateFileHeld(`another fake service already keeps its state in ${file}`);
    }
    const reason = error instanceof Error ? error.message : String(error);
    throw new StateFileError(`The state file ${file} cannot be locked: ${reason}.`);
  }
}

/** The state in the file, or null when there is no file yet. */
export function readStateFile(file: string): unknown {
  let content: Buffer;
  try {
    content = readFileSync(file);
  } catch (error) {
    const code = (error as NodeJS.ErrnoException).code;
    if (code === 'ENOENT') return null;
    const reason = error instanceof Error ? error.message : String(error);
    throw new StateFileError(`The state file ${file} cannot be read: ${reason}. ${LEFT_ALONE}`);
  }
  try {
    return decodeState(content);
  } catch (error) {
    if (!(error instanceof StateFileError)) throw error;
    throw new StateFileError(`The state file ${file} ${error.message}. ${LEFT_ALONE}`);
  }
}

/** Writes the text to "<file>.part", flushes it and moves it onto the file, then flushes the folder. */
export async function writeStateFile(file: string, text: string): Promise<void> {
  const folder = path.dirname(file);
  await mkdir(folder, { recursive: true, mode: 0o700 });
  const part = `${file}.part`;
  // The part file holds password and token digests: it is made afresh, readable by its owner
  // only from its first byte. A part file left by a write cut short keeps its own mode (and may
  // be a link to elsewhere), so it goes first; anything else there fails the write.
  try {
    await unlink(part);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== 'ENOENT') throw error;
  }
  const handle = await open(part, 'wx', 0o600);
  try {
    await handle.writeFile(text, 'utf8');
    await handle.sync();
  } finally {
    await handle.close();
  }
  await rename(part, file);
  // The rename itself is durable only once the folder is.
  const directory = await open(folder, 'r');
  try {
    await directory.sync();
  } finally {
    await directory.close();
  }
}

/**
 * Keeps the service's state in its file. `save` writes the state when it changed since the last
 * write and settles once it is on disk; saves run one after another, and a save that finds the
 * state as the previous one wrote it writes nothing.
 */
export class StateKeeper {
  private written: string | null = null;
  private chain: Promise<void> = Promise.resolve();

  private constructor(
    readonly file: string,
    private readonly service: FakeService,
    private readonly lock: FileLock,
  ) {}

  /**
   * Restores the service from the file, or keeps its fresh state there when there is none yet,
   * holding the file's lock (`claimStateFile`, taken here unless given). Throws a StateFileHeld
   * when another service keeps the file, and a StateFileError when it cannot be used; the file
   * is then left untouched and the lock let go.
   */
  static async open(
    file: string,
    service: FakeService,
    lock = claimStateFile(path.resolve(file)),
  ): Promise<StateKeeper> {
    try {
      const keeper = new StateKeeper(path.resolve(file), service, lock);
      const stored = readStateFile(keeper.file);
      if (stored !== null) {
        try {
          restoreState(service, stored);
        } catch (error) {
          if (!(error instanceof StateFileError)) throw error;
          throw new StateFileError(
            `The state file ${keeper.file} cannot be used: ${error.message}. ${LEFT_ALONE}`,
          );
        }
      }
      await keeper.save();
      return keeper;
    } catch (error) {
      lock.release();
      throw error;
    }
  }

  /** Lets another service keep the file; this one must not save any more. */
  close(): void {
    this.lock.release();
  }

  save(): Promise<void> {
    const run = this.chain.then(async () => {
      const body = JSON.stringify(captureState(this.service));
      if (body === this.written) return;
      await writeStateFile(this.file, encodeState(body));
      this.written = body;
    });
    this.chain = run.catch(() => undefined);
    return run;
  }
}
