// The two dictionaries against each other and against every key that the interface's code looks up.
import { describe, expect, it } from 'vitest';
import { dictionaryKeys } from './dictionary';
import { en } from './en';
import { vi } from './vi';

// Keys whose English text is the call site's own fallback on purpose.
const VIETNAMESE_ONLY =
  /^(shortcuts\.(?!title$|description$|search$|hint$|empty$|navigation$|menus$).+|notes\.(draftSaved|restoreDraft|insertImage))$/;
// Keys held by neither dictionary: their call sites carry the one (Vietnamese) text.
const IN_NO_DICTIONARY = new Set(['chat.updateCancelled', 'chat.updateSuccess']);

const enKeys = new Set(dictionaryKeys(en));
const viKeys = new Set(dictionaryKeys(vi));

// Every source module of the interface as text, test files left out.
const sources = Object.entries(
  import.meta.glob<string>(['../**/*.{ts,tsx}', '!../**/*.test.{ts,tsx}'], {
    query: '?raw',
    import: 'default',
    eager: true,
  }),
);

describe('dictionaries', () => {
  it('hold the same keys apart from the Vietnamese-only ones', () => {
    expect([...enKeys].filter((key) => !viKeys.has(key))).toEqual([]);
    const onlyVietnamese = [...viKeys].filter((key) => !enKeys.has(key));
    expect(onlyVietnamese.filter((key) => !VIETNAMESE_ONLY.test(key))).toEqual([]);
    expect(onlyVietnamese).toContain('shortcuts.undo');
  });

  it('keep every placeholder of a text in its translation', () => {
    const slots = (text: string) => [...text.matchAll(/\{\{?\w+\}?\}/g)].map((m) => m[0]).sort();
    const lookup = (tree: unknown, key: string) =>
      key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], tree);
    for (const key of enKeys) {
      expect(slots(lookup(vi, key) as string), key).toEqual(slots(lookup(en, key) as string));
    }
  });

  it('have no empty texts', () => {
    for (const [name, tree] of [
      ['en', en],
      ['vi', vi],
    ] as const) {
      for (const key of dictionaryKeys(tree)) {
        const text = key
          .split('.')
          .reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], tree);
        expect(typeof text === 'string' && text.trim().length > 0, `${name} ${key}`).toBe(true);
      }
    }
  });

  it('hold every key that the code looks up', () => {
    expect(sources.length).toBeGreaterThan(10);
    const missing: string[] = [];
    for (const [file, code] of sources) {
      for (const match of code.matchAll(/\bt\(\s*['"]([A-Za-z]+(?:\.[\w-]+)+)['"]/g)) {
        const key = match[1];
        if (IN_NO_DICTIONARY.has(key)) continue;
        if (!viKeys.has(key)) missing.push(`vi ${key} (${file})`);
        if (!enKeys.has(key) && !VIETNAMESE_ONLY.test(key)) missing.push(`en ${key} (${file})`);
      }
    }
    expect(missing).toEqual([]);
  });
});
