// The inline part of the Markdown writer: text, code, marks, links, line breaks and images.
import type { Mark, Node as ProseNode } from '@tiptap/pm/model';
import {
  EMPHASIS,
  goesOn,
  plainEmphasis,
  reshaped,
  runEnd,
  settled,
  spacesOutside,
  unreadDelimiters,
  withPlainEmphasis,
  withoutRunAt,
  type Delimiter,
  type Piece,
} from './emphasis-edges';
import { misreadPiece, type Cut, type Written } from './emphasis-reading';

const TIE_ORDER = ['link', 'bold', 'italic', 'strike'];

/**
 * Backslashes before every character that could start markup, and before what the renderer's
 * automatic links would take for a web or mail address, so plain text stays plain. A closing
 * exclamation mark is escaped too, as a link may follow it and would then read as an image.
 */
export function escapeText(text: string, inBrackets = false): string {
  const escaped = text
    .replace(/[\\`*_[\]<>~|&]/g, '\\$&')
    .replace(/(https?|ftp)(?=:\/\/)/gi, '$1\\')
    .replace(/(www)\.(?=\w)/gi, '$1\\.')
    .replace(/([\w.+-])@(?=\w)/g, '$1\\@')
    .replace(/!$/, '\\!');
  // Inside link text or alt text the renderer takes `\[` and `\]` back to brackets before reading
  // the text again, so there brackets are written as character references.
  return inBrackets ? escaped.replace(/\\\[/g, '&#91;').replace(/\\\]/g, '&#93;') : escaped;
}

function codeSpan(text: string, inTable: boolean): string {
  // A table splits its row at every bare pipe, code or not; the table reads back `\|` as `|`.
  const body = inTable ? text.replace(/\|/g, '\\|') : text;
  const longest = Math.max(0, ...(body.match(/`+/g) ?? []).map((run) => run.length));
  const fence = '`'.repeat(longest + 1);
  // One space each side is taken off when both are there, so such code gets one more each side.
  const pad = /^`|`$/.test(body) || (/^ [^]*[^ ][^]* $/.test(body) && body.length > 2) ? ' ' : '';
  return `${fence}${pad}${body}${pad}${fence}`;
}

function destination(href: string): string {
  // The renderer takes the address as written, after its backslash escapes; one with spaces
  // needs the angle-bracket form.
  if (!href || /\s/.test(href)) return `<${href.replace(/[\\<>]/g, '\\$&')}>`;
  return href.replace(/[\\()<>]/g, '\\$&');
}

function openMark(mark: Mark): string {
  switch (mark.type.name) {
    case 'bold':
      return '**';
    case 'italic':
      return '*';
    case 'strike':
      return '~~';
    case 'link':
      return '[';
    default:
      return '';
  }
}

function closeMark(mark: Mark): string {
  if (mark.type.name !== 'link') return openMark(mark);
  const title = mark.attrs.title ? ` "${String(mark.attrs.title).replace(/[\\"&]/g, '\\$&')}"` : '';
  return `](${destination(String(mark.attrs.href ?? ''))}${title})`;
}

const isCode = (mark: Mark) => mark.type.name === 'code';

const EMAIL =
  /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

/** A link that shows its own address is written as an automatic link, as people write them. */
function autolink(piece: Piece, link: Mark): string | null {
  const { node } = piece;
  if (piece.marks.length !== 1 || !node.isText || node.marks.length !== 1) return null;
  const text = node.text ?? '';
  const href = String(link.attrs.href ?? '');
  if (link.attrs.title || /[\s<>]/.test(text)) return null;
  if (/^https?:\/\/\S/i.test(text) && href === text) return `<${text}>`;
  if (EMAIL.test(text) && href === `mailto:${text}`) return `<${text}>`;
  return null;
}

/** The pieces of a text block with their marks, code left out: code spans are written whole. */
function piecesOf(node: ProseNode): Piece[] {
  const pieces: Piece[] = [];
  node.forEach((child, _offset, index) => {
    pieces.push({
      node: child,
      marks: child.marks.filter((mark) => !isCode(mark)),
      child: index,
    });
  });
  return spacesOutside(pieces);
}

function hasText(node: ProseNode | undefined): boolean {
  if (!node || node.type.name === 'hardBreak') return false;
  return !node.isText || /\S/.test(node.text ?? '');
}

/**
 * A line break written as a new line when the line goes on with something to show; at the start
 * of a block (where a tag alone on its line would begin a block of raw HTML), at its end, or
 * before another break, a new line would end the paragraph, so the line-break tag the renderer
 * keeps is written instead.
 */
function lineBreak(parent: ProseNode, index: number, inLine: boolean): string {
  if (inLine) return '<br>';
  let shownBefore = false;
  for (let i = 0; i < index && !shownBefore; i += 1) shownBefore = hasText(parent.child(i));
  if (!shownBefore) return '<br>';
  for (let i = index + 1; i < parent.childCount; i += 1) {
    const next = parent.child(i);
    if (next.type.name === 'hardBreak') return '<br>';
    if (hasText(next)) return '\n';
  }
  return '<br>';
}

const emphasised = (marks: readonly Mark[]) => marks.some((mark) => EMPHASIS.has(mark.type.name));

/** The pieces written out, with where each mark's delimiters went. */
function write(
  node: ProseNode,
  pieces: readonly Piece[],
  inLine: boolean,
  inTable: boolean,
): Written {
  let out = '';
  const delimiters: Delimiter[] = [];
  const cuts: Cut[] = [];
  const put = (mark: Mark, opens: boolean, piece: number) => {
    const text = opens ? openMark(mark) : closeMark(mark);
    if (!text) return;
    delimiters.push({ at: out.length, length: text.length, char: text[0], opens, mark, piece });
    out += text;
  };
  let open: Mark[] = [];
  let trailing = '';
  pieces.forEach((piece, index) => {
    let keep = 0;
    while (keep < open.length && goesOn(pieces, index, open[keep])) keep += 1;
    const closing = open.slice(keep);
    // Spaces go after the closing delimiters of emphasis, inside other marks.
    if (!emphasised(closing)) out += trailing;
    for (let i = closing.length - 1; i >= 0; i -= 1) put(closing[i], false, index - 1);
    if (emphasised(closing)) {
      if (trailing && !keep) cuts.push({ at: out.length, piece: index, offset: 0 });
      out += trailing;
    }
    trailing = '';
    open = open.slice(0, keep);

    const opening = piece.marks
      .filter((mark) => !mark.isInSet(open))
      .map((mark) => ({ mark, last: runEnd(pieces, index, mark) }))
      .sort(
        (a, b) =>
          b.last - a.last ||
          TIE_ORDER.indexOf(a.mark.type.name) - TIE_ORDER.indexOf(b.mark.type.name),
      )
      .map(({ mark }) => mark);
    const child = piece.node;
    const link = opening.find((mark) => mark.type.name === 'link');
    const auto = link && runEnd(pieces, index, link) === index ? autolink(piece, link) : null;
    if (auto) {
      out += auto;
      return;
    }
    let text = '';
    if (child.isText && !child.marks.some(isCode)) {
      const raw = child.text ?? '';
      const lead = /^[ \t]*/.exec(raw)?.[0] ?? '';
      const trail = raw.length > lead.length ? (/[ \t]*$/.exec(raw)?.[0] ?? '') : '';
      if (emphasised(opening)) out += lead;
      else text = lead;
      const inLink = piece.marks.some((mark) => mark.type.name === 'link');
      text += escapeText(raw.slice(lead.length, raw.length - trail.length), inLink);
      if (emphasised(piece.marks)) trailing = trail;
      else text += trail;
      const space = piece.marks.length ? -1 : raw.search(/[ \t]/);
      if (space >= 0)
        cuts.push({ at: out.length + text.search(/[ \t]/), piece: index, offset: space });
    } else if (child.isText) {
      text = codeSpan(child.text ?? '', inTable);
    } else if (child.type.name === 'hardBreak') {
      text = lineBreak(node, piece.child, inLine);
    } else if (child.type.name === 'image') {
      text = `![${escapeText(String(child.attrs.alt ?? ''), true)}](${destination(String(child.attrs.src ?? ''))})`;
    }
    for (const mark of opening) {
      put(mark, true, index);
      open.push(mark);
    }
    out += text;
  });
  for (let i = open.length - 1; i >= 0; i -= 1) put(open[i], false, pieces.length - 1);
  return { text: out, delimiters, cuts };
}

/** Rounds of moving emphasis edges, and of reading back, before what is not plain is dropped. */
const RESHAPE_ROUNDS = 6;
const READ_ROUNDS = 4;

/**
 * Inline content with the marks nested so that the longer-lasting ones are outside. Spaces at
 * the edge of emphasis go outside its delimiters, which neither open nor close beside one, and so
 * does punctuation where the reader would otherwise take them for text (`reshaped`). Where what a
 * delimiter pairs with depends on the delimiters around it (beside punctuation or another
 * delimiter, or inside a word), the text is read back, and emphasis that would not come back is
 * left out: no delimiter ever shows as text. Each step gets a few rounds at most, so a long block
 * costs a few times its length. `inLine` keeps everything on one line (headings, table cells).
 */
export function inlineMarkdown(node: ProseNode, inLine = false, inTable = false): string {
  let pieces = piecesOf(node);
  let reshapes = 0;
  let reads = 0;
  for (;;) {
    const written = write(node, pieces, inLine, inTable);
    if (plainEmphasis(written.text, written.delimiters)) return written.text;
    const unread = unreadDelimiters(written.text, written.delimiters);
    let next: Piece[] | null = null;
    if (unread.length && reshapes < RESHAPE_ROUNDS) {
      reshapes += 1;
      next = reshaped(pieces, unread, written.delimiters);
    } else if (!unread.length && reads < READ_ROUNDS) {
      reads += 1;
      const misread = misreadPiece(pieces, written);
      if (misread < 0) return written.text;
      next = withoutRunAt(pieces, misread);
      if (!next) return written.text;
    } else {
      next = withPlainEmphasis(pieces, written.text, written.delimiters);
    }
    pieces = settled(next);
  }
}
