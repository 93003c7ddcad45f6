// Canonical JSON text: the same JSON value always gives the same text, whatever the order in
// which its members were written, so that stored texts can be compared later.

// Pinned to one locale: with the machine's default locale the member order, and so a stored
// receipt's text, could change with the PC or its language setting.
const memberNameOrder = new Intl.Collator('en-US');

function compareMemberNames(a: string, b: string): number {
  // The collator calls some distinct names equal; code-unit order keeps the text unique.
  return memberNameOrder.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
}

export function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) {
    return `[${value.map((element) => (element === undefined ? 'null' : canonicalJson(element))).join(',')}]`;
  }
  if (value !== null && typeof value === 'object') {
    const record = value as Record<string, unknown>;
    const names = Object.keys(record)
      .filter((name) => record[name] !== undefined)
      .sort(compareMemberNames);
    return `{${names.map((name) => `${JSON.stringify(name)}:${canonicalJson(record[name])}`).join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}
