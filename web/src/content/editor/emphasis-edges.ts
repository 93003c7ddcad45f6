// Where the delimiters of bold, italic and strike-through are read as such, and how the pieces of
// a text block are reshaped so that every delimiter the writer puts down is.
import type { Mark, Node as ProseNode } from '@tiptap/pm/model';

/** Marks whose delimiters the reader takes as emphasis only beside the right characters. */
export const EMPHASIS = new Set(['bold', 'italic', 'strike']);

/** A run of inline content under one set of marks, as the writer puts it down. */
export interface Piece {
  node: ProseNode;
  marks: Mark[];
  /** The node's index in its text block. */
  child: number;
  /** Marks that close before this piece and open again at it, rather than go on through it. */
  cut?: readonly string[];
}

/** A mark's delimiter as written: where, which character, and the piece it opens or closes. */
export interface Delimiter {
  at: number;
  length: number;
  char: string;
  opens: boolean;
  mark: Mark;
  piece: number;
}

/** Whether `mark` goes on from the piece before `index` into it, without closing between. */
export function goesOn(pieces: readonly Piece[], index: number, mark: Mark): boolean {
  const piece = pieces[index];
  return (
    index > 0 &&
    !!piece &&
    mark.isInSet(pieces[index - 1].marks) &&
    mark.isInSet(piece.marks) &&
    !piece.cut?.includes(mark.type.name)
  );
}

/** The last piece of the run of `mark` that holds `index`. */
export function runEnd(pieces: readonly Piece[], index: number, mark: Mark): number {
  let last = index;
  while (goesOn(pieces, last + 1, mark)) last += 1;
  return last;
}

function runStart(pieces: readonly Piece[], index: number, mark: Mark): number {
  let first = index;
  while (first > 0 && goesOn(pieces, first, mark)) first -= 1;
  return first;
}

function isSpace(node: ProseNode): boolean {
  if (node.type.name === 'hardBreak') return true;
  return (
    node.isText &&
    !/[^ \t]/.test(node.text ?? '') &&
    !node.marks.some((mark) => mark.type.name === 'code')
  );
}

/**
 * Emphasis on spaces or a line break alone cannot be written (its delimiters would not open) and
 * cannot be seen, so it is kept only inside a longer run of that emphasis.
 */
export function spacesOutside(pieces: readonly Piece[]): Piece[] {
  return pieces.map((piece, index) => {
    if (!isSpace(piece.node)) return piece;
    return {
      ...piece,
      marks: piece.marks.filter(
        (mark) =>
          !EMPHASIS.has(mark.type.name) ||
          (goesOn(pieces, index, mark) && goesOn(pieces, index + 1, mark)),
      ),
    };
  });
}

const isCodeText = (node: ProseNode) =>
  node.isText && node.marks.some((mark) => mark.type.name === 'code');

const sameMarks = (a: readonly Mark[], b: readonly Mark[]) =>
  a.length === b.length && a.every((mark) => mark.isInSet(b));

/**
 * Pieces as the writer takes them: emphasis off lone spaces (`spacesOutside`), and code next to
 * code under the same marks as one piece, since two code spans side by side would read as one
 * span holding the backticks between them.
 */
export function settled(pieces: readonly Piece[]): Piece[] {
  const joined: Piece[] = [];
  for (const piece of pieces) {
    const last = joined[joined.length - 1];
    if (
      last &&
      isCodeText(last.node) &&
      isCodeText(piece.node) &&
      !piece.cut?.length &&
      sameMarks(last.marks, piece.marks)
    ) {
      const text = (last.node.text ?? '') + (piece.node.text ?? '');
      joined[joined.length - 1] = {
        ...last,
        node: last.node.type.schema.text(text, last.node.marks),
      };
    } else {
      joined.push(piece);
    }
  }
  return spacesOutside(joined);
}

type Side = 'space' | 'punctuation' | 'other';

/** As the reader sorts characters: Unicode punctuation and symbols count as punctuation. */
const PUNCTUATION = /[\p{P}\p{S}]/u;
const WHITE = /\s/u;
const ASCII_PUNCTUATION = new Set('!"#$%&\'()*+,-./:;<=>?@[\\]^_`{|}~');

// Asked for both sides of every delimiter: the page's engine takes expressions with Unicode
// properties far slower than a look at the character, which settles every ASCII one.
function side(char: string | undefined): Side {
  if (char === undefined) return 'space';
  if (char.length === 1 && char < '\u0080') {
    if (char === ' ' || (char >= '\t' && char <= '\r')) return 'space';
    return ASCII_PUNCTUATION.has(char) ? 'punctuation' : 'other';
  }
  if (WHITE.test(char)) return 'space';
  return PUNCTUATION.test(char) ? 'punctuation' : 'other';
}

function charBefore(text: string, at: number): string | undefined {
  if (at <= 0) return undefined;
  const low = text.charCodeAt(at - 1);
  const pair = at > 1 && low >= 0xdc00 && low <= 0xdfff;
  return text.slice(pair ? at - 2 : at - 1, at);
}

function charAfter(text: string, at: number): string | undefined {
  const code = text.codePointAt(at);
  return code === undefined ? undefined : String.fromCodePoint(code);
}

interface Flanking {
  opens: boolean;
  closes: boolean;
}

/**
 * Whether a run of delimiters from `start` to `end` may open and may close: not beside a space on
 * the side it holds, and where the character on that side is punctuation, only with a space or
 * punctuation on the other. Around stars, the reader takes a tilde before the run for punctuation
 * and one after it for a letter, and a closing run looks past the tildes that follow it.
 */
function flanking(text: string, start: number, end: number, char: string): Flanking {
  const before = charBefore(text, start);
  const after = charAfter(text, end);
  let openBefore = side(before);
  let openAfter = side(after);
  let closeBefore = openBefore;
  let closeAfter = openAfter;
  if (char === '*') {
    if (before === '~') [openBefore, closeBefore] = ['punctuation', 'other'];
    if (after === '~') {
      openAfter = 'other';
      let past = end;
      while (text[past] === '~') past += 1;
      closeAfter = side(charAfter(text, past));
    }
  }
  return {
    opens: openAfter !== 'space' && (openAfter !== 'punctuation' || openBefore !== 'other'),
    closes: closeBefore !== 'space' && (closeBefore !== 'punctuation' || closeAfter !== 'other'),
  };
}

/** A delimiter the reader would leave as text, and the run of delimiters it stands in. */
export interface Unread {
  delimiter: Delimiter;
  start: number;
  end: number;
}

/** The emphasis delimiters of `text` that the reader would not take as opening or closing. */
export function unreadDelimiters(text: string, delimiters: readonly Delimiter[]): Unread[] {
  const unread: Unread[] = [];
  for (let first = 0; first < delimiters.length;) {
    const { char } = delimiters[first];
    let last = first;
    const joins = (next: Delimiter | undefined, previous: Delimiter) =>
      next?.char === char && next.at === previous.at + previous.length;
    while (joins(delimiters[last + 1], delimiters[last])) last += 1;
    if (char === '*' || char === '~') {
      const start = delimiters[first].at;
      const end = delimiters[last].at + delimiters[last].length;
      const { opens, closes } = flanking(text, start, end, char);
      for (let i = first; i <= last; i += 1) {
        const delimiter = delimiters[i];
        if (delimiter.opens ? !opens : !closes) unread.push({ delimiter, start, end });
      }
    }
    first = last + 1;
  }
  return unread;
}

type Changes = Map<number, Set<string>>;

function add(changes: Changes, index: number, name: string): void {
  let names = changes.get(index);
  if (!names) {
    names = new Set();
    changes.set(index, names);
  }
  names.add(name);
}

const without = (marks: readonly Mark[], names: Set<string> | undefined) =>
  names ? marks.filter((mark) => !names.has(mark.type.name)) : [...marks];

/** A text piece's first or last character (a whole code point) apart from the rest. */
function splitText(piece: Piece, first: Set<string> | undefined, last: Set<string> | undefined) {
  const text = piece.node.text ?? '';
  const head = first ? (charAfter(text, 0) ?? '').length : 0;
  const tail = last ? (charBefore(text, text.length) ?? '').length : 0;
  if (head + tail >= text.length) {
    const names = new Set([...(first ?? []), ...(last ?? [])]);
    return [{ ...piece, marks: without(piece.marks, names) }];
  }
  const parts: Piece[] = [];
  const part = (from: number, to: number, names: Set<string> | undefined, cut: boolean) => {
    parts.push({
      node: piece.node.cut(from, to),
      marks: without(piece.marks, names),
      child: piece.child,
      ...(cut && piece.cut ? { cut: piece.cut } : {}),
    });
  };
  if (head) part(0, head, first, true);
  part(head, text.length - tail, undefined, !head);
  if (tail) part(text.length - tail, text.length, last, false);
  return parts;
}

/**
 * The pieces changed so that the unread delimiters are no longer needed where they stood. The
 * reader cannot say that emphasis starts or ends on punctuation beside a letter outside it, so
 * such a character is taken out of the emphasis (its text stays, just outside the delimiters);
 * code or an image there loses that emphasis; and where another mark's delimiter stands inside
 * the emphasis's edge, the emphasis closes and opens again around that mark instead, so that the
 * other mark's delimiter goes outside.
 */
export function reshaped(
  pieces: readonly Piece[],
  unread: readonly Unread[],
  delimiters: readonly Delimiter[],
): Piece[] {
  const starts = new Map(delimiters.map((delimiter) => [delimiter.at, delimiter]));
  const ends = new Map(delimiters.map((delimiter) => [delimiter.at + delimiter.length, delimiter]));
  const firstOff: Changes = new Map();
  const lastOff: Changes = new Map();
  const off: Changes = new Map();
  const cuts: Changes = new Map();
  for (const { delimiter, start, end } of unread) {
    const { mark, piece } = delimiter;
    const name = mark.type.name;
    const from = runStart(pieces, piece, mark);
    const to = runEnd(pieces, piece, mark);
    const inside = delimiter.opens ? starts.get(end) : ends.get(start);
    if (inside) {
      const at = delimiter.opens
        ? runEnd(pieces, inside.piece, inside.mark) + 1
        : runStart(pieces, inside.piece, inside.mark);
      if (at > from && at <= to) add(cuts, at, name);
      else add(off, piece, name);
      continue;
    }
    const { node } = pieces[piece];
    const plainText = node.isText && !node.marks.some((m) => m.type.name === 'code');
    if (!plainText) add(off, piece, name);
    else add(delimiter.opens ? firstOff : lastOff, piece, name);
  }
  return pieces.flatMap((piece, index) => {
    const cut = cuts.get(index);
    const changed: Piece = {
      ...piece,
      marks: without(piece.marks, off.get(index)),
      ...(cut ? { cut: [...(piece.cut ?? []), ...cut] } : {}),
    };
    const first = firstOff.get(index);
    const last = lastOff.get(index);
    return first || last ? splitText(changed, first, last) : [changed];
  });
}

/**
 * Whether the reader takes an emphasis delimiter as written whatever else the block holds: no
 * star or tilde touches it, and it can only open (an opening one) or only close (a closing one).
 * A run that could do both, or one that joins others, may pair otherwise than it was written.
 */
export function plain(text: string, delimiter: Delimiter): boolean {
  if (delimiter.char !== '*' && delimiter.char !== '~') return true;
  const end = delimiter.at + delimiter.length;
  const touching = (char: string | undefined) => char === '*' || char === '~';
  if (touching(charBefore(text, delimiter.at)) || touching(charAfter(text, end))) return false;
  const { opens, closes } = flanking(text, delimiter.at, end, delimiter.char);
  return delimiter.opens ? opens && !closes : closes && !opens;
}

export function plainEmphasis(text: string, delimiters: readonly Delimiter[]): boolean {
  return delimiters.every((delimiter) => plain(text, delimiter));
}

interface Run {
  mark: Mark;
  from: number;
  to: number;
}

function withoutRuns(pieces: readonly Piece[], runs: readonly Run[]): Piece[] {
  const gone = new Map<number, Mark[]>();
  for (const { mark, from, to } of runs) {
    for (let index = from; index <= to; index += 1) {
      const marks = gone.get(index) ?? [];
      if (!marks.includes(mark)) marks.push(mark);
      gone.set(index, marks);
    }
  }
  return pieces.map((piece, index) => {
    const marks = gone.get(index);
    return marks ? { ...piece, marks: piece.marks.filter((mark) => !marks.includes(mark)) } : piece;
  });
}

/**
 * The pieces without every run of emphasis that has a delimiter that is not plain: what is left
 * the reader takes as written, however the rest went.
 */
export function withPlainEmphasis(
  pieces: readonly Piece[],
  text: string,
  delimiters: readonly Delimiter[],
): Piece[] {
  const runs = delimiters
    .filter((delimiter) => !plain(text, delimiter))
    .map(({ mark, piece }) => ({
      mark,
      from: runStart(pieces, piece, mark),
      to: runEnd(pieces, piece, mark),
    }));
  return withoutRuns(pieces, runs);
}

/**
 * The pieces without one run of emphasis: the shortest that starts or ends at `index` or beside
 * it, else the shortest that holds it, else the shortest anywhere; null when there is none.
 */
export function withoutRunAt(pieces: readonly Piece[], index: number): Piece[] | null {
  const runs: Run[] = [];
  pieces.forEach((piece, from) => {
    for (const mark of piece.marks) {
      if (EMPHASIS.has(mark.type.name) && !goesOn(pieces, from, mark))
        runs.push({ mark, from, to: runEnd(pieces, from, mark) });
    }
  });
  const shortest = (list: Run[]) =>
    list.reduce<Run | null>(
      (best, run) => (!best || run.to - run.from < best.to - best.from ? run : best),
      null,
    );
  const run =
    shortest(
      runs.filter(({ from, to }) => Math.abs(from - index) <= 1 || Math.abs(to - index) <= 1),
    ) ??
    shortest(runs.filter(({ from, to }) => from <= index && index <= to)) ??
    shortest(runs);
  return run ? withoutRuns(pieces, [run]) : null;
}
