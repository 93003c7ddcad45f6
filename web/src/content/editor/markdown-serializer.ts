// Writes the rich editor's document back as Markdown that the renderer reads the same way.
import type { Mark, Node as ProseNode } from '@tiptap/pm/model';

const MARK_ORDER = ['link', 'bold', 'italic', 'strike', 'code'];

function escapeText(text: string): string {
  return text.replace(/[\\`*_[\]<>~|&]/g, '\\$&');
}

/**
 * A paragraph line that would otherwise start a heading or a list, or underline the line before
 * it as a heading, keeps its text literal. A backslash escapes punctuation only, so a number
 * keeps its digits and loses the meaning of the dot or parenthesis after it.
 */
function escapeLineStart(text: string): string {
  return text
    .replace(/^(\s*)(#{1,6}(?=\s|$)|[-+](?=\s|$)|(?:-+|=+)(?=\s*$))/gm, '$1\\$2')
    .replace(/^(\s*\d+)([.)])(?=\s|$)/gm, '$1\\$2');
}

function codeSpan(text: string): string {
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((run) => run.length));
  const fence = '`'.repeat(longest + 1);
  const pad = text.startsWith('`') || text.endsWith('`') ? ' ' : '';
  return `${fence}${pad}${text}${pad}${fence}`;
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
  const href = String(mark.attrs.href ?? '').replace(/[()\s]/g, (c) => encodeURIComponent(c));
  const title = mark.attrs.title ? ` "${String(mark.attrs.title).replace(/"/g, '\\"')}"` : '';
  return `](${href}${title})`;
}

function sortedMarks(marks: readonly Mark[]): Mark[] {
  return [...marks]
    .filter((mark) => mark.type.name !== 'code')
    .sort((a, b) => MARK_ORDER.indexOf(a.type.name) - MARK_ORDER.indexOf(b.type.name));
}

/** Inline content with marks opened and closed as they change from one piece of text to the next. */
function inline(node: ProseNode, inTable = false): string {
  let out = '';
  let open: Mark[] = [];
  const closeFrom = (index: number) => {
    for (let i = open.length - 1; i >= index; i -= 1) out += closeMark(open[i]);
    open = open.slice(0, index);
  };
  node.forEach((child) => {
    const wanted = sortedMarks(child.marks);
    let keep = 0;
    while (keep < open.length && keep < wanted.length && open[keep].eq(wanted[keep])) keep += 1;
    closeFrom(keep);
    for (const mark of wanted.slice(keep)) {
      out += openMark(mark);
      open.push(mark);
    }
    if (child.isText) {
      const text = child.text ?? '';
      out += child.marks.some((mark) => mark.type.name === 'code')
        ? codeSpan(text)
        : escapeText(text);
    } else if (child.type.name === 'hardBreak') {
      out += inTable ? '<br>' : '\n';
    } else if (child.type.name === 'image') {
      const alt = escapeText(String(child.attrs.alt ?? ''));
      out += `![${alt}](${String(child.attrs.src ?? '')})`;
    }
  });
  closeFrom(0);
  return out;
}

function indent(text: string, prefix: string, first: string): string {
  return text
    .split('\n')
    .map((line, index) => (index === 0 ? first + line : line ? prefix + line : line))
    .join('\n');
}

function listItems(node: ProseNode, ordered: boolean): string {
  const start = Number(node.attrs.start ?? 1);
  const items: string[] = [];
  node.forEach((item, _offset, index) => {
    const marker = ordered ? `${start + index}. ` : '- ';
    const parts: string[] = [];
    item.forEach((child) => parts.push(block(child)));
    const body = parts.join('\n');
    items.push(indent(body, ' '.repeat(marker.length), marker));
  });
  return items.join('\n');
}

function table(node: ProseNode): string {
  const rows: string[][] = [];
  const aligns: string[] = [];
  node.forEach((row) => {
    const cells: string[] = [];
    row.forEach((cell) => {
      if (rows.length === 0) aligns.push(String(cell.attrs.align ?? 'left'));
      const paragraph = cell.firstChild;
      cells.push(paragraph ? inline(paragraph, true).replace(/\n/g, '<br>') : '');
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

function block(node: ProseNode): string {
  switch (node.type.name) {
    case 'paragraph':
      return escapeLineStart(inline(node));
    case 'heading':
      return `${'#'.repeat(Number(node.attrs.level ?? 1))} ${inline(node)}`;
    case 'blockquote':
      return blocks(node)
        .split('\n')
        .map((line) => (line ? `> ${line}` : '>'))
        .join('\n');
    case 'bulletList':
      return listItems(node, false);
    case 'orderedList':
      return listItems(node, true);
    case 'codeBlock': {
      const text = node.textContent;
      const longest = Math.max(2, ...(text.match(/`+/g) ?? []).map((run) => run.length));
      const fence = '`'.repeat(longest + 1);
      return `${fence}${node.attrs.language ?? ''}\n${text}\n${fence}`;
    }
    case 'horizontalRule':
      return '---';
    case 'table':
      return table(node);
    default:
      return node.isTextblock ? inline(node) : blocks(node);
  }
}

function blocks(node: ProseNode): string {
  const parts: string[] = [];
  node.forEach((child) => parts.push(block(child)));
  return parts.join('\n\n');
}

export function serializeMarkdown(doc: ProseNode): string {
  return blocks(doc);
}
