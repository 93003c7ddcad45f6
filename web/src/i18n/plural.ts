// Counted words: beside each text that follows a number the dictionaries hold its form for one
// (the key with "One" appended); Vietnamese words do not change with the number, so there both
// forms read the same.

/** The form for exactly one when the count is 1, else the plural form. */
export function byCount(count: number, one: string, other: string): string {
  return count === 1 ? one : other;
}
