// Markdown to safe HTML for every long text, the plain excerpt of cards, and the note-image addresses.
import DOMPurify from 'dompurify';
import {
  Marked,
  Renderer,
  type RendererObject,
  type Token,
  type Tokens,
  type TokensList,
} from 'marked';
import { LinearTimeTokenizer } from './markdown-rules';

const NOTE_IMAGE_ADDRESS =
  /^\/api\/note-images\/([0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})$/i;
const ALLOWED_LINK = /^(?:https?:|mailto:)/i;
/** The link addresses the rich editor holds; it drops every other link down to its text. */
export const EDITABLE_LINK_ADDRESS = /^(?:https?:|mailto:)\S+/i;
const LINE_BREAK_TAG = /^\s*<br\s*\/?>\s*$/i;
const LANGUAGE_NAME = /^[A-Za-z0-9_+-]+/;

/** The image's version 7 UUID when `address` is exactly a note image address, else null. */
export function noteImageId(address: string): string | null {
  return NOTE_IMAGE_ADDRESS.exec(address)?.[1] ?? null;
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function decodeEntities(text: string): string {
  return text
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, '&');
}

// Overrides of marked's renderer; `this` is the renderer, so `this.parser` is at hand.
const safeRenderer: RendererObject = {
  html({ text }: Tokens.HTML | Tokens.Tag): string {
    return LINE_BREAK_TAG.test(text) ? '<br>' : escapeHtml(text);
  },

  image({ href, text, tokens }: Tokens.Image): string {
    const alt = tokens ? this.parser.parseInline(tokens, this.parser.textRenderer) : text;
    const id = noteImageId(href);
    if (!id) return escapeHtml(decodeEntities(alt));
    return `<img src="${escapeHtml(href)}" data-note-image="${escapeHtml(id)}" alt="${escapeHtml(
      decodeEntities(alt),
    )}" loading="lazy" decoding="async">`;
  },

  code({ text, lang }: Tokens.Code): string {
    const language = LANGUAGE_NAME.exec(lang ?? '')?.[0];
    const attribute = language ? ` class="language-${escapeHtml(language)}"` : '';
    return `<pre><code${attribute}>${escapeHtml(text)}</code></pre>\n`;
  },

  link({ href, title, tokens }: Tokens.Link): string {
    const label = this.parser.parseInline(tokens);
    if (!ALLOWED_LINK.test(href)) return label;
    const titled = title ? ` title="${escapeHtml(title)}"` : '';
    return `<a href="${escapeHtml(href)}"${titled} target="_blank" rel="noreferrer noopener">${label}</a>`;
  },

  list(token: Tokens.List): string {
    const html = Renderer.prototype.list.call(this, token).replace(/>\n</g, '><').trim();
    const digits = token.ordered ? listDigits(token.start) : 1;
    return digits > 1 ? html.replace('<ol', `<ol data-digits="${digits}"`) : html;
  },

  table(token: Tokens.Table): string {
    const align = (index: number) => `markdown-align-${token.align[index] ?? 'left'}`;
    const plain = (cell: Tokens.TableCell) =>
      decodeEntities(this.parser.parseInline(cell.tokens, this.parser.textRenderer)).trim();
    const texts = token.header.map(plain);
    const label = texts.some((text) => text) ? texts.join(' / ') : 'Table';
    const head = token.header
      .map(
        (cell, index) =>
          `<th scope="col" class="${align(index)}">${this.parser.parseInline(cell.tokens)}</th>`,
      )
      .join('');
    const body = token.rows
      .map(
        (row) =>
          `<tr>${row
            .map(
              (cell, index) =>
                `<td class="${align(index)}">${this.parser.parseInline(cell.tokens)}</td>`,
            )
            .join('')}</tr>`,
      )
      .join('');
    return (
      `<div class="markdown-table-scroll" role="region" tabindex="0" aria-label="${escapeHtml(label)}">` +
      `<table><thead><tr>${head}</tr></thead>${body ? `<tbody>${body}</tbody>` : ''}</table></div>\n`
    );
  },
};

const markdown = new Marked({
  gfm: true,
  breaks: true,
  async: false,
  renderer: safeRenderer,
});
markdown.setOptions({ tokenizer: new LinearTimeTokenizer() });

/**
 * How many digits an ordered list's first number has: its numbers stand left of its text, and the
 * page gives a list numbered from a long number (a year) the room to show them whole.
 */
export function listDigits(start: unknown): number {
  const first = typeof start === 'number' && Number.isFinite(start) ? Math.trunc(start) : 1;
  return Math.min(9, String(Math.abs(first)).length);
}

const PURIFY_OPTIONS = { ADD_ATTR: ['target'] };

interface Read {
  tokens?: TokensList;
  html?: string;
}

// The texts read last, with their tokens and HTML. Opening an item reads its text several times
// (the reader, the editor's content, whether only the source may change it, the meaning check),
// and a long text takes a noticeable time each time.
const TEXTS_KEPT = 3;
const reads = new Map<string, Read>();

function readOf(text: string): Read {
  let read = reads.get(text);
  if (read) {
    reads.delete(text);
  } else {
    read = {};
    if (reads.size >= TEXTS_KEPT) reads.delete(reads.keys().next().value as string);
  }
  reads.set(text, read);
  return read;
}

/** The tokens of `text`; they are shared by every reader of the text and never changed. */
function tokensOf(text: string): TokensList {
  const read = readOf(text);
  return (read.tokens ??= markdown.lexer(text));
}

/**
 * Markdown to HTML under the rules of the renderer above; the result then passes the sanitiser,
 * because the page can reach desktop commands and must never run markup from content.
 */
export function renderMarkdown(text: string): string {
  const source = text ?? '';
  const read = readOf(source);
  read.html ??= DOMPurify.sanitize(markdown.parser(tokensOf(source)), PURIFY_OPTIONS);
  return read.html;
}

/** The renderer's tokens of `text`, shared with every reader of the text: never change them. */
export function lexMarkdown(text: string): TokensList {
  return tokensOf(text ?? '');
}

/** The renderer's tokens of `text` read as the inline content of one block. */
export function lexInlineMarkdown(text: string): Token[] {
  return markdown.Lexer.lexInline(text, markdown.defaults);
}

/** Calls `visit` for every token of `tokens`, nested ones included, in the order of the text. */
export function walkMarkdownTokens(tokens: readonly Token[], visit: (token: Token) => void): void {
  markdown.walkTokens(tokens as Token[], visit);
}

function tokensText(tokens: readonly Token[] | undefined): string {
  return (tokens ?? []).map(tokenText).join('');
}

function tokenText(token: Token): string {
  switch (token.type) {
    case 'space':
    case 'br':
    case 'hr':
      return ' ';
    case 'table': {
      const table = token as Tokens.Table;
      const cells = [...table.header, ...table.rows.flat()];
      return ` ${cells.map((cell) => tokensText(cell.tokens)).join(' ')} `;
    }
    case 'list':
      return ` ${(token as Tokens.List).items.map((item) => tokensText(item.tokens)).join(' ')} `;
    case 'heading':
    case 'paragraph':
    case 'blockquote':
      return `${tokensText((token as Tokens.Paragraph).tokens)} `;
    case 'image':
      return (token as Tokens.Image).text;
    case 'html':
      return LINE_BREAK_TAG.test((token as Tokens.HTML).text) ? ' ' : (token as Tokens.HTML).text;
    case 'checkbox':
    case 'def':
      return '';
    default:
      if ('tokens' in token && Array.isArray(token.tokens)) return tokensText(token.tokens);
      return 'text' in token && typeof token.text === 'string' ? token.text : '';
  }
}

/** The plain text of `text`, at most `max` characters (counted as code points). */
export function markdownExcerpt(text: string, max = 240): string {
  const source = text ?? '';
  const start = excerptStart(source);
  if (start !== null) {
    const excerpt = excerptOf(plainText(markdown.lexer(start)), max, false);
    if (excerpt !== null) return excerpt;
  }
  return excerptOf(plainText(tokensOf(source)), max) ?? '';
}

function plainText(tokens: readonly Token[]): string {
  return decodeEntities(tokensText(tokens)).replace(/\s+/g, ' ').trim();
}

/** `plain` cut to `max` code points, or null when it does not say whether it is longer. */
function excerptOf(plain: string, max: number, whole = true): string | null {
  const points: string[] = [];
  for (const point of plain) {
    points.push(point);
    if (points.length > max) return `${points.slice(0, Math.max(0, max - 3)).join('')}...`;
  }
  return whole ? plain : null;
}

// An excerpt shows the start of a text, so a long text is read up to a blank line past this many
// characters first. What follows a blank line changes nothing before it (every block ends there
// or goes on unchanged), except a link definition, which can turn bracketed text before it into
// a link: a text with one after the cut is read whole.
const EXCERPT_READ = 4_000;

function excerptStart(text: string): string | null {
  if (text.length <= EXCERPT_READ) return null;
  const blankLine = /\n[ \t]*\n/g;
  blankLine.lastIndex = EXCERPT_READ;
  const found = blankLine.exec(text);
  if (!found || text.includes(']:', found.index)) return null;
  return text.slice(0, found.index);
}

/**
 * The numbers written on an ordered list's items that the page shows as other numbers, with the
 * items' places. The page numbers the items on from the first; writing the first number again on
 * every item is the usual way of asking it to, so only other numbers are the person's own (a list
 * of years, say), which the editor, writing the numbers the page shows, would replace.
 */
export function unshownItemNumbers(list: Tokens.List): [index: number, written: number][] {
  if (!list.ordered) return [];
  const start = typeof list.start === 'number' ? list.start : 1;
  const out: [number, number][] = [];
  list.items.forEach((item, index) => {
    const written = Number(/^\s*(\d{1,9})[.)]/.exec(item.raw)?.[1] ?? start + index);
    if (written !== start + index && written !== start) out.push([index, written]);
  });
  return out;
}

/**
 * Why the rich editor cannot hold a text as written, so that only its source may change it:
 * - `image`: an image whose address is not a note image address (the page shows its alt text);
 * - `task`: a task-list item (its checkbox);
 * - `link`: a link whose address the editor does not hold (an anchor, a relative path, a file
 *   or phone address: the page shows only its text), a link inside an image's description, or
 *   a link definition (the page never shows one, and the editor writes links inline);
 * - `detail`: what the page does not show and the editor would drop: a code block's info text
 *   beyond its language name, a note image's title, or an ordered list item's own number (see
 *   `unshownItemNumbers`).
 */
export type SourceOnlyCause = 'image' | 'task' | 'link' | 'detail';

function linkInside(tokens: readonly Token[] | undefined): boolean {
  let found = false;
  markdown.walkTokens((tokens ?? []) as Token[], (token) => {
    if (token.type === 'link') found = true;
  });
  return found;
}

function tokenCause(token: Token): SourceOnlyCause | null {
  switch (token.type) {
    case 'image': {
      const image = token as Tokens.Image;
      if (!noteImageId(image.href)) return 'image';
      if (linkInside(image.tokens)) return 'link';
      return image.title ? 'detail' : null;
    }
    case 'list':
      return unshownItemNumbers(token as Tokens.List).length ? 'detail' : null;
    case 'list_item':
      return (token as Tokens.ListItem).task ? 'task' : null;
    case 'link':
      return EDITABLE_LINK_ADDRESS.test((token as Tokens.Link).href) ? null : 'link';
    case 'def':
      return 'link';
    case 'code': {
      const info = (token as Tokens.Code).lang?.trim() ?? '';
      return info && LANGUAGE_NAME.exec(info)?.[0] !== info ? 'detail' : null;
    }
    default:
      return null;
  }
}

/** The first reason, in the order of the text, why only the source may change `text`; else null. */
export function sourceOnlyCause(text: string): SourceOnlyCause | null {
  let cause: SourceOnlyCause | null = null;
  markdown.walkTokens(tokensOf(text ?? ''), (token) => {
    cause ??= tokenCause(token);
  });
  return cause;
}

/** Whether `text` holds what the rich editor cannot keep as written (see `sourceOnlyCause`). */
export function hasSourceOnlyMarkdown(text: string): boolean {
  return sourceOnlyCause(text) !== null;
}
