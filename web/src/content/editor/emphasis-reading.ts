// Written inline Markdown read back by the renderer's own lexer: which emphasis each shown
// character comes back with, against what the pieces it was written from hold.
import type { Token, Tokens } from 'marked';
import { lexInlineMarkdown } from '../markdown';
import { EMPHASIS, plain, type Delimiter, type Piece } from './emphasis-edges';

/** A place in written text at a space outside every mark: where, and where in which piece. */
export interface Cut {
  at: number;
  piece: number;
  /** Where in the piece's text; 0 for the spaces written before the piece. */
  offset: number;
}

/** Inline Markdown as written, with where its delimiters went and where it can be cut. */
export interface Written {
  text: string;
  delimiters: Delimiter[];
  /** In the order of the text. */
  cuts: Cut[];
}

interface Shown {
  char: string;
  /** The emphasis on the character, by name, sorted and joined. */
  emphasis: string;
  /** The piece the character comes from (only for what the pieces hold). */
  piece: number;
}

/** Code and images stand as one character each: only what is around them is compared. */
const CODE = '\ufffd';
const IMAGE = '\ufffc';
const WHITE = /\s/u;

/** White space as the reader takes it; ASCII settled without the engine's slower expression. */
function isWhite(char: string): boolean {
  if (char < '\u0080') return char === ' ' || (char >= '\t' && char <= '\r');
  return WHITE.test(char);
}

function shownLength(text: string): number {
  let count = 0;
  for (const char of text) if (!isWhite(char)) count += 1;
  return count;
}

const names = (marks: Iterable<string>) => [...marks].sort().join(' ');

function push(out: Shown[], text: string, emphasis: string, piece = -1): void {
  for (const char of text) if (!isWhite(char)) out.push({ char, emphasis, piece });
}

const EMPHASIS_TOKENS: Record<string, string> = { strong: 'bold', em: 'italic', del: 'strike' };

function collect(tokens: readonly Token[], marks: readonly string[], out: Shown[]): void {
  const emphasis = names(marks);
  for (const token of tokens) {
    const mark = EMPHASIS_TOKENS[token.type];
    if (mark) {
      const inner = marks.includes(mark) ? marks : [...marks, mark];
      collect((token as Tokens.Strong).tokens, inner, out);
    } else if (token.type === 'codespan') {
      out.push({ char: CODE, emphasis, piece: -1 });
    } else if (token.type === 'image') {
      out.push({ char: IMAGE, emphasis, piece: -1 });
    } else if (token.type === 'br' || (token.type === 'html' && /^<br\b/i.test(token.raw))) {
      continue;
    } else if ('tokens' in token && token.tokens?.length) {
      collect(token.tokens, marks, out);
    } else {
      push(out, 'text' in token ? String(token.text) : token.raw, emphasis);
    }
  }
}

// What parts of written text read as, by the part: a keystroke changes one part of a long block,
// and the others are not read again. Forgotten all at once past a few pages of text.
const readings = new Map<string, Shown[]>();
const READ_CHARACTERS_KEPT = 200_000;
let readCharacters = 0;

/** The shown characters of `markdown`, white space left out, with their emphasis. */
function reading(markdown: string): Shown[] {
  let out = readings.get(markdown);
  if (!out) {
    out = [];
    collect(lexInlineMarkdown(markdown), [], out);
    if (readCharacters + markdown.length > READ_CHARACTERS_KEPT) {
      readings.clear();
      readCharacters = 0;
    }
    readings.set(markdown, out);
    readCharacters += markdown.length;
  }
  return out;
}

/** What the pieces show, white space left out, with their emphasis; and where each piece starts. */
function holding(pieces: readonly Piece[]): { held: Shown[]; starts: number[] } {
  const out: Shown[] = [];
  const starts: number[] = [];
  pieces.forEach((piece, index) => {
    starts.push(out.length);
    const emphasis = names(
      piece.marks.filter((mark) => EMPHASIS.has(mark.type.name)).map((mark) => mark.type.name),
    );
    const { node } = piece;
    if (node.type.name === 'image') out.push({ char: IMAGE, emphasis, piece: index });
    else if (node.marks.some((mark) => mark.type.name === 'code'))
      out.push({ char: CODE, emphasis, piece: index });
    else if (node.isText) push(out, node.text ?? '', emphasis, index);
  });
  return { held: out, starts };
}

/**
 * The first piece whose emphasis the written text does not give back as the pieces hold it: a
 * shown character with other emphasis, or a delimiter shown as text; -1 when the emphasis comes
 * back (a part that first differs otherwise is no matter of emphasis). The text is read in the parts
 * between its cuts (emphasis never pairs across a space outside every mark), and only the parts
 * with a delimiter that is not plain: plain ones read as written.
 */
export function misreadPiece(pieces: readonly Piece[], written: Written): number {
  const { held, starts } = holding(pieces);
  const { text, delimiters, cuts } = written;
  const bounds = [
    { at: 0, shown: 0 },
    ...cuts.map(({ at, piece, offset }) => ({
      at,
      shown: starts[piece] + shownLength((pieces[piece].node.text ?? '').slice(0, offset)),
    })),
    { at: text.length, shown: held.length },
  ];
  let next = 0;
  for (let part = 0; part + 1 < bounds.length; part += 1) {
    const start = bounds[part];
    const end = bounds[part + 1];
    let plainPart = true;
    for (; next < delimiters.length && delimiters[next].at < end.at; next += 1)
      if (!plain(text, delimiters[next])) plainPart = false;
    if (plainPart) continue;
    const misread = firstMisread(
      held,
      start.shown,
      end.shown,
      reading(text.slice(start.at, end.at)),
    );
    if (misread !== null && misread >= 0) return misread;
  }
  return -1;
}

/**
 * The piece where `read` first differs from `held` between `from` and `to`; -1 when that is no
 * matter of emphasis; null when they agree.
 */
function firstMisread(held: Shown[], from: number, to: number, read: Shown[]): number | null {
  const length = Math.max(to - from, read.length);
  for (let i = 0; i < length; i += 1) {
    const a = from + i < to ? held[from + i] : undefined;
    const b = read[i];
    if (a && b && a.char === b.char) {
      if (a.emphasis === b.emphasis) continue;
      return a.piece;
    }
    if (b && (b.char === '*' || b.char === '~'))
      return (a ?? held[Math.min(to, held.length) - 1] ?? held[0])?.piece ?? -1;
    return -1;
  }
  return null;
}
