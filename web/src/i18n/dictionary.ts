// The shape of a language dictionary and the dotted-key lookup with its English fallback.
export interface Dictionary {
  readonly [segment: string]: string | Dictionary;
}

type Walk = { found: true; value: string | Dictionary } | { found: false };

function walk(dictionary: Dictionary, segments: readonly string[]): Walk {
  let node: string | Dictionary = dictionary;
  for (const segment of segments) {
    // Only own members count, so "constructor" or "toString" never resolve to something inherited.
    if (typeof node !== 'object' || !Object.hasOwn(node, segment)) return { found: false };
    node = node[segment];
  }
  return { found: true, value: node };
}

/**
 * Finds `key` in `current`, walking the English dictionary instead when a segment is missing.
 * A key that ends on a namespace, or is found nowhere, answers the fallback (or the key itself
 * when there is no usable fallback).
 */
export function lookupText(
  current: Dictionary,
  english: Dictionary,
  key: string,
  fallback?: string,
): string {
  const segments = key.split('.');
  const otherwise = fallback ? fallback : key;
  const first = walk(current, segments);
  if (first.found) return typeof first.value === 'string' ? first.value : otherwise;
  const second = walk(english, segments);
  return second.found && typeof second.value === 'string' ? second.value : otherwise;
}

/** Every dotted key that ends on a text, for checks over a whole dictionary. */
export function dictionaryKeys(dictionary: Dictionary, prefix = ''): string[] {
  return Object.entries(dictionary).flatMap(([segment, value]) => {
    const key = prefix ? `${prefix}.${segment}` : segment;
    return typeof value === 'string' ? [key] : dictionaryKeys(value, key);
  });
}
