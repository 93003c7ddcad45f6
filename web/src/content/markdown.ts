// Markdown to safe HTML for every long text, the plain excerpt of cards, and the note-image addresses.
import DOMPurify from 'dompurify';
import { Marked, Renderer, type RendererObject, type Token, type Tokens } from 'marked';

const NOTE_IMAGE_ADDRESS =
  /^\/api\/note-images\/([0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})$/i;
const ALLOWED_LINK = /^(?:https?:|mailto:)/i;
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
    return Renderer.prototype.list.call(this, token).replace(/>\n</g, '><').trim();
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
const lexer = new Marked({ gfm: true, breaks: true });

const PURIFY_OPTIONS = { ADD_ATTR: ['target'] };

/**
 * Markdown to HTML under the rules of the renderer above; the result then passes the sanitiser,
 * because the page can reach desktop commands and must never run markup from content.
 */
export function renderMarkdown(text: string): string {
  const html = markdown.parse(text ?? '', { async: false });
  return DOMPurify.sanitize(html, PURIFY_OPTIONS);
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
  const plain = decodeEntities(tokensText(lexer.lexer(text ?? '')))
    .replace(/\s+/g, ' ')
    .trim();
  const points = Array.from(plain);
  if (points.length <= max) return plain;
  return `${points.slice(0, Math.max(0, max - 3)).join('')}...`;
}

/**
 * Whether inline content ends in code that ends in spaces: the rich editor's parser drops the
 * spaces that end a block's text, and in code they are part of what was written.
 */
function endsInSpacedCode(tokens: readonly Token[] | undefined): boolean {
  const shown = (tokens ?? []).filter(
    (token) => !(token.type === 'text' && !/\S/.test((token as Tokens.Text).text)),
  );
  const last = shown[shown.length - 1];
  if (!last) return false;
  if (last.type === 'codespan') return /[ \t\r\n\f]$/.test((last as Tokens.Codespan).text);
  if (last.type === 'br' || last.type === 'html') return false;
  return 'tokens' in last && Array.isArray(last.tokens) && endsInSpacedCode(last.tokens);
}

/**
 * Whether `text` holds what the rich editor cannot keep as written, so that only the source may
 * change it: outside images, task-list items, inline code ending in spaces at the end of a block,
 * and a code block holding nothing but a line break and two spaces (the editor's loader takes
 * such text for layout and drops it).
 */
export function hasSourceOnlyMarkdown(text: string): boolean {
  let found = false;
  lexer.walkTokens(lexer.lexer(text ?? ''), (token) => {
    if (found) return;
    if (token.type === 'image' && !noteImageId((token as Tokens.Image).href)) found = true;
    else if (token.type === 'list_item' && (token as Tokens.ListItem).task) found = true;
    else if (token.type === 'code' && /^\n\s\s$/.test((token as Tokens.Code).text)) found = true;
    else if (token.type === 'table') {
      const table = token as Tokens.Table;
      found = [...table.header, ...table.rows.flat()].some((cell) => endsInSpacedCode(cell.tokens));
    } else if (['paragraph', 'heading', 'text'].includes(token.type)) {
      found = endsInSpacedCode((token as Tokens.Paragraph).tokens);
    }
  });
  return found;
}
