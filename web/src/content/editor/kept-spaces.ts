// The white space of Markdown that the editor's HTML parser would drop or collapse although the
// text holds it: spaces ending inline code, the gap after such code, and a code block of a blank
// line and spaces. The rendered HTML is marked here, and the editor's blocks take it as written.
import { CodeBlock } from '@tiptap/extension-code-block';
import { Heading } from '@tiptap/extension-heading';
import { Paragraph } from '@tiptap/extension-paragraph';
import { Fragment, type Schema, type TagParseRule } from '@tiptap/pm/model';

/** On a block whose white space is laid out here as the parser would: it takes it as written. */
const AS_WRITTEN = 'data-spaces-as-written';
/** On a code block whose whole text the editor's loader would drop (see `markCodeBlock`). */
const CODE_TEXT = 'data-code-text';

const BLOCK_TAGS = new Set(['P', 'PRE', 'BLOCKQUOTE', 'UL', 'OL', 'HR', 'DIV', 'TABLE']);
const TEXT_BLOCK = /^(?:P|H[1-6])$/;
/** Blocks that hold inline content directly, for which the parser makes the paragraph itself. */
const HOLDS_INLINE = new Set(['LI', 'TD', 'TH']);
/** White space as the parser knows it; a no-break space is text. */
const SPACE_END = /[ \t\r\n\f]$/;
const SHOWN = /[^ \t\r\n\f]/;
/** Text nodes the editor's loader drops before parsing, taking them for the layout of the HTML. */
const LAYOUT_ONLY = /^(?:\n\s\s|\n)$/;

export function isBlock(node: ChildNode): boolean {
  return node instanceof Element && (BLOCK_TAGS.has(node.tagName) || /^H[1-6]$/.test(node.tagName));
}

const shows = (node: ChildNode) =>
  node.nodeType === Node.ELEMENT_NODE ||
  (node.nodeType === Node.TEXT_NODE && SHOWN.test(node.textContent ?? ''));

/** Puts the inline nodes up to `last`, back to the block before them, into a paragraph. */
function wrapInParagraph(last: ChildNode): HTMLElement {
  let first = last;
  while (first.previousSibling && !isBlock(first.previousSibling)) first = first.previousSibling;
  const paragraph = document.createElement('p');
  first.parentNode?.insertBefore(paragraph, first);
  for (let node: ChildNode | null = first; node;) {
    const next: ChildNode | null = node.nextSibling;
    paragraph.append(node);
    node = node === last ? null : next;
  }
  return paragraph;
}

/**
 * The text block whose shown content `code` ends, without the white space after the code (which
 * shows nothing); null, and nothing changed, when something shows after the code in its block.
 */
function blockEndedBy(code: Element): HTMLElement | null {
  const after: ChildNode[] = [];
  for (let node: Element = code; ;) {
    for (let next = node.nextSibling; next && !isBlock(next); next = next.nextSibling) {
      if (shows(next)) return null;
      after.push(next);
    }
    const parent = node.parentElement;
    if (!parent) return null;
    const holds = HOLDS_INLINE.has(parent.tagName);
    if (!holds && !TEXT_BLOCK.test(parent.tagName)) {
      if (isBlock(parent)) return null;
      node = parent;
      continue;
    }
    for (const space of after) space.remove();
    return holds ? wrapInParagraph(node) : parent;
  }
}

function keptAsWritten(text: Text, block: Element): boolean {
  for (let up = text.parentElement; up && up !== block; up = up.parentElement) {
    if (up.tagName === 'PRE' || /pre/.test(up instanceof HTMLElement ? up.style.whiteSpace : ''))
      return true;
  }
  return false;
}

/**
 * Lays out the white space of a block as the parser does before it keeps a block's text (runs
 * collapsed to one space; none at the start, after a line break or after a space), so that the
 * parser may take the block as written and keep the spaces that end its code.
 */
function collapseAsParser(block: HTMLElement): void {
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  const dropped: Text[] = [];
  let before: 'nothing' | 'space' | 'other' = 'nothing';
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!(node instanceof Text)) {
      if (node instanceof Element && (node.tagName === 'BR' || node.tagName === 'IMG'))
        before = 'other';
      continue;
    }
    let value = node.data;
    if (LAYOUT_ONLY.test(value)) {
      dropped.push(node);
      continue;
    }
    if (!keptAsWritten(node, block)) {
      value = value.replace(/[ \t\r\n\f]+/g, ' ');
      const afterBreak = node.previousSibling?.nodeName === 'BR';
      if (value.startsWith(' ') && (before !== 'other' || afterBreak)) value = value.slice(1);
      node.data = value;
    }
    if (value) before = SPACE_END.test(value) ? 'space' : 'other';
  }
  for (const text of dropped) text.remove();
  block.setAttribute(AS_WRITTEN, '');
}

/**
 * The parser drops a space that follows another, even when the first ends inline code, where it
 * belongs to the code and the second is the visible gap after it; that gap is kept as written.
 */
function keepSpacesAfterCode(code: Element): void {
  const block = code.closest('p, h1, h2, h3, h4, h5, h6, li, td, th');
  if (!block) return;
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  walker.currentNode = code;
  let next = walker.nextNode();
  while (next && code.contains(next)) next = walker.nextNode();
  const space = next ? /^[ \t\n]+/.exec(next.textContent ?? '')?.[0] : undefined;
  if (!next || !space) return;
  const kept = document.createElement('span');
  kept.style.whiteSpace = 'pre';
  kept.textContent = space;
  next.textContent = (next.textContent ?? '').slice(space.length);
  next.parentNode?.insertBefore(kept, next);
}

/**
 * Spaces inside inline code are part of the code: kept as written, also where the code ends its
 * block, whose end the parser would otherwise strip of white space.
 */
export function keepCodeSpaces(root: DocumentFragment): void {
  const ended = new Set<HTMLElement>();
  for (const code of root.querySelectorAll<HTMLElement>(':not(pre) > code')) {
    code.style.whiteSpace = 'pre';
    if (!SPACE_END.test(code.textContent ?? '')) continue;
    const block = blockEndedBy(code);
    if (block) ended.add(block);
    else keepSpacesAfterCode(code);
  }
  for (const block of ended) collapseAsParser(block);
}

/**
 * A code block holding a line break and two spaces reads to the editor's loader as the layout of
 * the HTML, which it drops: the block carries its text, which its rule then takes. (One ending in
 * a line break is left alone: the writer leaves out a code block's last line break.)
 */
export function markCodeBlock(pre: Element): void {
  const text = pre.querySelector('code')?.textContent ?? '';
  if (LAYOUT_ONLY.test(text) && !text.endsWith('\n')) pre.setAttribute(CODE_TEXT, text);
}

const asWritten = (rule: TagParseRule): TagParseRule => ({
  ...rule,
  tag: `${rule.tag ?? ''}[${AS_WRITTEN}]`,
  preserveWhitespace: true,
});

export const KeptParagraph = Paragraph.extend({
  parseHTML() {
    const rules = (this.parent?.() ?? []) as TagParseRule[];
    return [...rules.map(asWritten), ...rules];
  },
});

export const KeptHeading = Heading.extend({
  parseHTML() {
    const rules = (this.parent?.() ?? []) as TagParseRule[];
    return [...rules.map(asWritten), ...rules];
  },
});

export const KeptCodeBlock = CodeBlock.extend({
  parseHTML() {
    const rules = (this.parent?.() ?? []) as TagParseRule[];
    return [
      ...rules.map((rule) => ({
        ...rule,
        tag: `${rule.tag ?? ''}[${CODE_TEXT}]`,
        getContent: (node: Node, schema: Schema) => {
          const text = (node as Element).getAttribute(CODE_TEXT);
          return text ? Fragment.from(schema.text(text)) : Fragment.empty;
        },
      })),
      ...rules,
    ];
  },
});
