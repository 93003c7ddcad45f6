// The words of a draft that its offer shows: the start of its text, or, where a text kept beside
// it begins the same way, the start and then the words where the two part, so that drafts typed a
// moment apart tell apart. Runs of white space show as one space; a long text is cut with "…".

/** How many characters of a text an offer shows at most (besides the ellipses). */
export const EXCERPT_LENGTH = 120;
/** How many characters of a title an offer shows at most. */
export const TITLE_LENGTH = 60;
// The start shown before the words where two texts part, and how far before that place they begin.
const HEAD = 24;
const LEAD = 30;
// A cut moves back to the end of a word when one ends this close to it.
const WORD = 16;
const ELLIPSIS = '…';

const SPACE = /\s/;

interface Run {
  shown: string;
  /** Where in the text the characters shown end. */
  end: number;
}

/** Up to `count` characters of `text` from `from` on, each run of white space as one space. */
function run(text: string, from: number, count: number): Run {
  let shown = '';
  let length = 0;
  let space = false;
  let at = from;
  while (at < text.length) {
    const point = String.fromCodePoint(text.codePointAt(at) ?? 0);
    if (SPACE.test(point)) {
      space = shown !== '';
    } else {
      const next = space ? ` ${point}` : point;
      if (length + (space ? 2 : 1) > count) break;
      shown += next;
      length += space ? 2 : 1;
      space = false;
    }
    at += point.length;
  }
  return { shown, end: at };
}

/** Whether anything but white space follows `at`. */
function moreAfter(text: string, at: number): boolean {
  const word = /\S/g;
  word.lastIndex = at;
  return word.test(text);
}

/** `shown` ended by an ellipsis, at the end of its last whole word when one ends near. */
function cut(shown: string): string {
  const space = shown.lastIndexOf(' ');
  const kept = space > 0 && shown.length - space <= WORD ? shown.slice(0, space) : shown;
  return `${kept.trimEnd()}${ELLIPSIS}`;
}

/** Up to `count` characters of `text` from `from` on, cut with an ellipsis when more follows. */
function part(text: string, from: number, count: number): string {
  const { shown, end } = run(text, from, count);
  return moreAfter(text, end) ? cut(shown) : shown;
}

/** How far `a` and `b` begin alike, never inside a character. */
function sharedStart(a: string, b: string): number {
  const end = Math.min(a.length, b.length);
  let at = 0;
  while (at < end && a.charCodeAt(at) === b.charCodeAt(at)) at += 1;
  const before = a.charCodeAt(at - 1);
  return at > 0 && before >= 0xd800 && before <= 0xdbff ? at - 1 : at;
}

/** Where a word begins at or after `at`, unless none does before `limit`. */
function wordStart(text: string, at: number, limit: number): number {
  for (let next = at; next < Math.min(limit, at + WORD); next += 1) {
    if (SPACE.test(text.charAt(next))) return next + 1;
  }
  return at;
}

/** A short text (a title) as an offer shows it. */
export function shortText(text: string, count = TITLE_LENGTH): string {
  return part(text, 0, count);
}

/** What an offer shows of `text`, told apart from `others` (the texts kept beside it). */
export function draftExcerpt(text: string, others: readonly string[] = []): string {
  const start = run(text, 0, EXCERPT_LENGTH);
  if (!moreAfter(text, start.end)) return start.shown;
  const parts = others.reduce((most, other) => Math.max(most, sharedStart(text, other)), 0);
  // The start shows where it parts from the others, with some words after that place.
  if (parts < run(text, 0, EXCERPT_LENGTH - LEAD).end) return cut(start.shown);
  let from = parts;
  for (let back = 0; back < LEAD && from > 0; back += 1) {
    from -= 1;
    const low = text.charCodeAt(from);
    if (low >= 0xdc00 && low <= 0xdfff && from > 0) from -= 1;
  }
  from = wordStart(text, from, parts);
  return `${cut(run(text, 0, HEAD).shown)} ${part(text, from, EXCERPT_LENGTH - HEAD)}`;
}
