// Writes the rich editor's document back as Markdown that the renderer reads the same way.
import type { Node as ProseNode } from '@tiptap/pm/model';
import { escapeText, inlineMarkdown } from './markdown-inline';

/**
 * A paragraph line that would otherwise start a heading, a list, a rule or indented code, or
 * underline the line before it as a heading, keeps its text literal. Spaces at the start or end
 * of a line show as nothing, so they are left out. A backslash escapes punctuation only, so a number
 * keeps its digits and loses the meaning of the dot or parenthesis after it.
 */
function escapeLineStarts(text: string): string {
  return text
    .split('\n')
    .map((line) =>
      line
        .replace(/^[ \t]+|[ \t]+$/g, '')
        .replace(/^(#{1,6}(?=[ \t]|$)|[-+](?=[ \t]|$)|[-=](?=[-=\t ]*$))/, '\\$1')
        .replace(/^(\d+)([.)])(?=[ \t]|$)/, '$1\\$2'),
    )
    .join('\n');
}

function heading(node: ProseNode): string {
  const level = Math.min(6, Math.max(1, Number(node.attrs.level ?? 1)));
  // A run of # at the end after a space would be read as the closing sequence and dropped.
  const text = inlineMarkdown(node, true)
    .replace(/^[ \t]+/, '')
    .replace(/(^|[ \t])#(#*)[ \t]*$/, '$1\\#$2');
  return `${'#'.repeat(level)} ${text}`.trimEnd();
}

function codeBlock(node: ProseNode): string {
  const text = node.textContent;
  const longest = Math.max(2, ...(text.match(/`+/g) ?? []).map((run) => run.length));
  const fence = '`'.repeat(longest + 1);
  const language = String(node.attrs.language ?? '').replace(/[`\s]/g, '');
  // The closing fence takes the line break before it, except after a last empty line, which
  // the reader keeps as part of the code.
  if (!text) return `${fence}${language}\n${fence}`;
  return `${fence}${language}\n${text}${text.endsWith('\n') ? '' : '\n'}${fence}`;
}

function table(node: ProseNode): string {
  const rows: string[][] = [];
  const aligns: string[] = [];
  node.forEach((row) => {
    const cells: string[] = [];
    row.forEach((cell) => {
      if (rows.length === 0) aligns.push(String(cell.attrs.align ?? 'left'));
      const paragraph = cell.firstChild;
      cells.push(paragraph ? inlineMarkdown(paragraph, true, true).trim() : '');
    });
    rows.push(cells);
  });
  if (!rows.length) return '';
  const line = (cells: string[]) => `| ${cells.join(' | ')} |`;
  const rule = aligns.map((align) =>
    align === 'center' ? ':---:' : align === 'right' ? '---:' : '---',
  );
  return [line(rows[0]), line(rule), ...rows.slice(1).map(line)].join('\n');
}

const isList = (node: ProseNode | null | undefined) =>
  node?.type.name === 'bulletList' || node?.type.name === 'orderedList';

/** A paragraph that shows nothing: no text but spaces, no code, break or image. */
function isEmptyParagraph(node: ProseNode | null | undefined): boolean {
  if (node?.type.name !== 'paragraph') return false;
  let empty = true;
  node.forEach((child) => {
    if (
      !child.isText ||
      /\S/.test(child.text ?? '') ||
      child.marks.some((m) => m.type.name === 'code')
    )
      empty = false;
  });
  return empty;
}

interface ListStyle {
  /** The other bullet or delimiter, so a list right after a list of its kind stays its own. */
  alternate: boolean;
}

function indent(text: string, prefix: string, first: string): string {
  return text
    .split('\n')
    .map((line, index) => (index === 0 ? first + line : line ? prefix + line : line))
    .join('\n')
    .trimEnd();
}

function listItems(node: ProseNode, style: ListStyle): string {
  const ordered = node.type.name === 'orderedList';
  const start = Number(node.attrs.start ?? 1);
  const items: string[] = [];
  node.forEach((item, _offset, index) => {
    const marker = ordered
      ? `${start + index}${style.alternate ? ')' : '.'} `
      : style.alternate
        ? '* '
        : '- ';
    const children: ProseNode[] = [];
    item.forEach((child) => children.push(child));
    // The empty paragraph a list item opens with when it starts with another block is not
    // written: the block goes on the marker's line, where it was.
    if (children.length > 1 && isEmptyParagraph(children[0])) children.shift();
    const body = sequence(children, true, style.alternate);
    items.push(indent(body, ' '.repeat(marker.length), marker));
  });
  return items.join('\n');
}

function block(node: ProseNode, style: ListStyle, onMarkerLine: boolean): string {
  switch (node.type.name) {
    case 'paragraph':
      return escapeLineStarts(inlineMarkdown(node));
    case 'heading':
      return heading(node);
    case 'blockquote':
      return (sequence(childrenOf(node), false) || '')
        .split('\n')
        .map((line) => (line ? `> ${line}` : '>'))
        .join('\n');
    case 'bulletList':
    case 'orderedList':
      return listItems(node, style);
    case 'codeBlock':
      return codeBlock(node);
    case 'horizontalRule':
      // After a list marker, dashes or stars would make the whole line one rule.
      return onMarkerLine ? '___' : '---';
    case 'table':
      return table(node);
    default:
      return node.isTextblock ? escapeText(node.textContent) : sequence(childrenOf(node), false);
  }
}

function childrenOf(node: ProseNode): ProseNode[] {
  const children: ProseNode[] = [];
  node.forEach((child) => children.push(child));
  return children;
}

type BlockWriter = (node: ProseNode, style: ListStyle, onMarkerLine: boolean) => string;

/**
 * Blocks one after another, a blank line apart. Inside a list item a sublist that can interrupt
 * the paragraph before it follows it directly, so a tight list stays tight.
 */
function sequence(
  nodes: ProseNode[],
  inItem: boolean,
  outerAlternate = false,
  write: BlockWriter = block,
): string {
  let out = '';
  let previous: ProseNode | null = null;
  let alternate = false;
  nodes.forEach((node) => {
    if (node.type.name === 'paragraph' && isEmptyParagraph(node) && nodes.length > 1) return;
    const onMarkerLine = inItem && !previous;
    // A sublist on its item's marker line takes the other bullet: "- - -" would be a rule.
    if (onMarkerLine) alternate = isList(node) && !outerAlternate;
    else alternate = isList(node) && previous?.type.name === node.type.name ? !alternate : false;
    const text = write(node, { alternate }, onMarkerLine);
    if (previous) {
      const joins =
        inItem && previous.type.name === 'paragraph' && isList(node) && interruptsParagraph(node);
      out += joins ? '\n' : '\n\n';
    }
    out += text;
    previous = node;
  });
  return out;
}

/** Whether a list may start right under a paragraph line rather than after a blank line. */
function interruptsParagraph(list: ProseNode): boolean {
  if (list.type.name === 'orderedList' && Number(list.attrs.start ?? 1) !== 1) return false;
  const first = list.firstChild?.firstChild;
  return !!first && first.type.name === 'paragraph' && !isEmptyParagraph(first);
}

// The text of each top-level block, by the block (the editor keeps every block a change leaves
// alone as the same node, so a keystroke writes only the block it changed) and by the list style
// it was written with.
const blockTexts = new WeakMap<ProseNode, [string | undefined, string | undefined]>();
const documentTexts = new WeakMap<ProseNode, string>();

const writeTopLevel: BlockWriter = (node, style, onMarkerLine) => {
  let texts = blockTexts.get(node);
  if (!texts) {
    texts = [undefined, undefined];
    blockTexts.set(node, texts);
  }
  const slot = style.alternate ? 1 : 0;
  return (texts[slot] ??= block(node, style, onMarkerLine));
};

/** The document as Markdown; only blocks not written before are written. */
export function serializeMarkdown(doc: ProseNode): string {
  let text = documentTexts.get(doc);
  if (text === undefined) {
    text = sequence(childrenOf(doc), false, false, writeTopLevel);
    documentTexts.set(doc, text);
  }
  return text;
}
