// What a Markdown text means, with the spelling left out, so two texts can be compared: the rich
// editor checks with it that it can write a text back unchanged in meaning, and the tests check
// the writer with it. Kept: the blocks and their nesting, the characters of each block, the marks
// on every character, link targets, list start numbers, heading levels, table cell alignment and
// the exact text of code; and, because a person wrote them even where the page shows nothing of
// them, every link's address and title, every link definition, every image's address and title,
// every checkbox's state, every code block's info text and the numbers on list items that the page
// shows otherwise. Left out: white space between tags or collapsed by the page, entity spellings,
// whether a list is loose or tight, and a code block's last line break, which shows nothing and
// which the reader itself keeps or drops depending on what follows.
import type { Token, Tokens, TokensList } from 'marked';
import { lexMarkdown, renderMarkdown, unshownItemNumbers, walkMarkdownTokens } from '../markdown';

export interface MeaningRun {
  text: string;
  marks: string[];
}

export interface MeaningBlock {
  kind: string;
  attrs?: Record<string, string>;
  runs?: MeaningRun[];
  code?: string;
  children?: MeaningBlock[];
}

const INLINE_MARKS: Record<string, string> = {
  STRONG: 'bold',
  B: 'bold',
  EM: 'italic',
  I: 'italic',
  DEL: 'strike',
  S: 'strike',
  CODE: 'code',
};

const BLOCK_TAGS = new Set([
  'P',
  'H1',
  'H2',
  'H3',
  'H4',
  'H5',
  'H6',
  'PRE',
  'BLOCKQUOTE',
  'UL',
  'OL',
  'LI',
  'TABLE',
  'THEAD',
  'TBODY',
  'TR',
  'TH',
  'TD',
  'HR',
  'DIV',
]);

interface Char {
  char: string;
  marks: string[];
}

function inlineChars(nodes: Iterable<Node>, marks: string[], out: Char[]): void {
  for (const node of nodes) {
    if (node.nodeType === Node.TEXT_NODE) {
      const code = marks.includes('code');
      const text = code
        ? (node.textContent ?? '')
        : (node.textContent ?? '').replace(/[ \t\n\r\f]+/g, ' ');
      for (const char of text) out.push({ char, marks });
      continue;
    }
    if (!(node instanceof Element)) continue;
    const tag = node.tagName;
    if (tag === 'BR') {
      out.push({ char: '\n', marks: [] });
    } else if (tag === 'IMG') {
      const image = `image:${node.getAttribute('src') ?? ''}|${node.getAttribute('alt') ?? ''}`;
      out.push({ char: '\uFFFC', marks: [...marks, image] });
    } else if (tag === 'A') {
      const title = node.getAttribute('title');
      const link = `link:${node.getAttribute('href') ?? ''}${title ? `|${title}` : ''}`;
      inlineChars(node.childNodes, [...marks, link], out);
    } else {
      const mark = INLINE_MARKS[tag];
      inlineChars(node.childNodes, mark ? [...marks, mark] : marks, out);
    }
  }
}

/** Runs of equal marks; spaces the page would not show (doubled, at a line's ends) dropped. */
function runs(nodes: Iterable<Node>): MeaningRun[] {
  const chars: Char[] = [];
  inlineChars(nodes, [], chars);
  const kept: Char[] = [];
  const isSpace = (c: Char | undefined) => c?.char === ' ' && !c.marks.includes('code');
  for (const c of chars) {
    const last = kept[kept.length - 1];
    if (isSpace(c) && (!last || last.char === '\n' || isSpace(last))) continue;
    if (c.char === '\n' && isSpace(last)) kept.pop();
    kept.push(c);
  }
  while (isSpace(kept[kept.length - 1])) kept.pop();
  const out: MeaningRun[] = [];
  const shownFor = new Map<string[], ShownMarks>();
  let lastKey: string | null = null;
  let text: string[] = [];
  const endRun = () => {
    const last = out[out.length - 1];
    if (last) last.text = text.join('');
  };
  for (const { char, marks } of kept) {
    const shown = shownMarks(shownFor, marks, char === ' ');
    if (shown.key === lastKey) {
      text.push(char);
      continue;
    }
    endRun();
    text = [char];
    lastKey = shown.key;
    out.push({ text: char, marks: [...shown.marks] });
  }
  endRun();
  return out;
}

interface Shown {
  marks: string[];
  key: string;
}

interface ShownMarks {
  space?: Shown;
  other?: Shown;
}

/**
 * The marks a character shows, sorted, and their key. They depend only on its marks and whether
 * it is a space, and the characters of one text share one list of marks: worked out once a list.
 */
function shownMarks(known: Map<string[], ShownMarks>, marks: string[], space: boolean): Shown {
  let entry = known.get(marks);
  if (!entry) {
    entry = {};
    known.set(marks, entry);
  }
  const slot = space ? 'space' : 'other';
  let shown = entry[slot];
  if (!shown) {
    // Emphasis on a space cannot be seen; a link or code on one can.
    const list = [...new Set(marks)]
      .filter((mark) => !space || !['bold', 'italic'].includes(mark))
      .sort();
    shown = { marks: list, key: list.join('\u0000') };
    entry[slot] = shown;
  }
  return shown;
}

function blocks(parent: Node): MeaningBlock[] {
  const out: MeaningBlock[] = [];
  let pending: Node[] = [];
  const flush = () => {
    const inline = runs(pending);
    pending = [];
    if (inline.length) out.push({ kind: 'p', runs: inline });
  };
  for (const node of parent.childNodes) {
    if (!(node instanceof Element) || !BLOCK_TAGS.has(node.tagName)) {
      pending.push(node);
      continue;
    }
    flush();
    const block = element(node);
    if (block) out.push(...block);
  }
  flush();
  return out;
}

function element(node: Element): MeaningBlock[] | null {
  const tag = node.tagName;
  switch (tag) {
    case 'P': {
      const inline = runs(node.childNodes);
      return inline.length ? [{ kind: 'p', runs: inline }] : [];
    }
    case 'PRE': {
      const code = node.querySelector('code');
      const language = /\blanguage-(\S+)/.exec(code?.className ?? '')?.[1];
      return [
        {
          kind: 'code',
          ...(language ? { attrs: { language } } : {}),
          code: (node.textContent ?? '').replace(/\n$/, ''),
        },
      ];
    }
    case 'OL':
      return [
        { kind: 'ol', attrs: { start: node.getAttribute('start') ?? '1' }, children: blocks(node) },
      ];
    case 'TH':
    case 'TD':
      return [
        {
          kind: tag.toLowerCase(),
          attrs: { align: /\bmarkdown-align-(\w+)/.exec(node.className)?.[1] ?? 'left' },
          runs: runs(node.childNodes),
        },
      ];
    case 'HR':
      return [{ kind: 'hr' }];
    case 'DIV':
    case 'THEAD':
    case 'TBODY':
      return blocks(node);
    default:
      if (/^H[1-6]$/.test(tag)) return [{ kind: tag.toLowerCase(), runs: runs(node.childNodes) }];
      return [{ kind: tag.toLowerCase(), children: blocks(node) }];
  }
}

function sourceFacts(token: Token): MeaningBlock[] {
  switch (token.type) {
    case 'link':
    case 'image': {
      const { href, title } = token as Tokens.Link | Tokens.Image;
      return [{ kind: token.type, attrs: { href, title: title ?? '' } }];
    }
    case 'def': {
      const { tag, href, title } = token as Tokens.Def;
      return [{ kind: 'definition', attrs: { label: tag, href, title: title ?? '' } }];
    }
    case 'checkbox':
      return [{ kind: 'checkbox', attrs: { checked: String((token as Tokens.Checkbox).checked) } }];
    case 'code': {
      const info = (token as Tokens.Code).lang?.trim();
      return info ? [{ kind: 'info', attrs: { text: info } }] : [];
    }
    case 'list':
      return unshownItemNumbers(token as Tokens.List).map(([index, written]) => ({
        kind: 'number',
        attrs: { item: String(index), written: String(written) },
      }));
    default:
      return [];
  }
}

/** What the source holds beside what the page shows, in the order of the text. */
function unshownFacts(tokens: TokensList): MeaningBlock[] {
  const facts: MeaningBlock[] = [];
  walkMarkdownTokens(tokens, (token) => {
    facts.push(...sourceFacts(token));
  });
  return facts;
}

/** The meaning of `markdown`: what the renderer shows, then what only its source holds. */
export function markdownMeaning(markdown: string): MeaningBlock[] {
  const facts = unshownFacts(lexMarkdown(markdown));
  // A document of its own, so that nothing in the text (images) is fetched while it is read. The
  // HTML is the reader's own, kept from when it showed the same text.
  const root = document.implementation.createHTMLDocument('').createElement('div');
  root.innerHTML = renderMarkdown(markdown);
  const shown = blocks(root);
  return facts.length ? [...shown, { kind: 'source', children: facts }] : shown;
}

/** Whether `written` means what `original` meant (the same text always does). */
export function keepsMeaning(original: string, written: string): boolean {
  if (written === original) return true;
  return JSON.stringify(markdownMeaning(written)) === JSON.stringify(markdownMeaning(original));
}
