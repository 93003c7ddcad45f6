// A stand-in for the desktop's draft store in tests: revisions, tombstones, "DRAFT_CONFLICT", and
// the checks the desktop makes of a draft's value before it keeps it.
import { vi } from 'vitest';
import type { SessionDrafts } from '../store/workspace-contract';

export interface FakeDraftRecord {
  key: string;
  revision: number;
  baseRevision: number | null;
  updatedAt: string;
  value: object | null;
}

const utf16Length = (text: string) => text.length;

/** The desktop's checks of a draft value: "VALIDATION_FAILED" when one fails. */
export function checkDraftValue(key: string, value: unknown): void {
  const fail = () => {
    throw 'VALIDATION_FAILED';
  };
  if (typeof value !== 'object' || value === null || Array.isArray(value)) fail();
  const record = value as Record<string, unknown>;
  if (new TextEncoder().encode(JSON.stringify(record)).length > 500_000) fail();
  const limit = key.startsWith('document-') ? 100_000 : 10_000;
  if (typeof record.content !== 'string' || utf16Length(record.content) > limit) fail();
  if (typeof record.title !== 'string' || utf16Length(record.title) > 120) fail();
  if (typeof record.starred !== 'boolean') fail();
  if (!Array.isArray(record.tagIds)) fail();
}

/** A draft store seeded with live drafts (revision 1 unless given). */
export function draftStore(seed: Record<string, Partial<FakeDraftRecord>> = {}) {
  const records = new Map<string, FakeDraftRecord>();
  for (const [key, record] of Object.entries(seed)) {
    records.set(key, {
      key,
      revision: 1,
      baseRevision: 1,
      updatedAt: '2026-03-01T00:00:00.000Z',
      value: null,
      ...record,
    });
  }
  const change = async (key: string, value: unknown, baseRevision: unknown, expected: unknown) => {
    if (!/^[A-Za-z0-9-]{1,120}$/.test(key)) throw 'VALIDATION_FAILED';
    if (value !== null) checkDraftValue(key, value);
    const stored = records.get(key);
    const revision = stored?.revision ?? 0;
    const fresh = expected === 0 && (stored?.value ?? null) === null && value !== null;
    if (expected !== revision && !fresh) throw new Error('DRAFT_CONFLICT');
    const next: FakeDraftRecord = {
      key,
      revision: revision + 1,
      baseRevision: (baseRevision ?? null) as number | null,
      updatedAt: 'now',
      value: JSON.parse(JSON.stringify(value)) as object | null,
    };
    records.set(key, next);
    return next;
  };
  const drafts = {
    load: vi.fn(async (key: string) => {
      const stored = records.get(key);
      return stored && stored.value !== null ? stored : null;
    }),
    save: vi.fn((key: string, value: unknown, base: unknown, expected: unknown) =>
      change(key, value, base, expected),
    ),
    remove: vi.fn((key: string, expected: unknown) => change(key, null, null, expected)),
  } satisfies SessionDrafts;
  return { drafts, records, live: (key: string) => records.get(key)?.value ?? null };
}
