// The Markdown source field's document: the text in blocks of a few lines, each block's lines a
// line break apart inside it, and a line break between one block and the next.
//
// The web engine lays out a changed block's whole text on every keystroke, and both it and the
// editor walk every block of the field on each one: one block for the whole text (a text area)
// costs a long text's keys the first, one block per line the second. Blocks of a few lines keep
// both small. A change that makes a block too long (a paste, new lines, a joined block) splits it
// again in the same step, so undo takes both back together.
import type { Node as ProseNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import { Node, type JSONContent } from '@tiptap/react';

/** A new block takes lines up to these sizes (a single longer line makes a block of its own). */
const BLOCK_LINES = 8;
const BLOCK_CHARACTERS = 512;
/** A block grown past either of these is split. */
const SPLIT_LINES = 2 * BLOCK_LINES;
const SPLIT_CHARACTERS = 2 * BLOCK_CHARACTERS;

/** Marks a transaction that replaces the whole text (a new text from outside). */
export const SOURCE_RESET = 'sourceReset';

/** Marks a transaction that only splits blocks grown too long: the text stays as it was. */
export const SOURCE_SPLIT = 'sourceSplit';

/**
 * The text cut into blocks' texts: whole lines, each block as many as fit its sizes. Joined
 * with line breaks the blocks give the text back.
 */
export function sourceBlocks(text: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  let lines = 0;
  let at = 0;
  for (;;) {
    const end = text.indexOf('\n', at);
    const lineEnd = end === -1 ? text.length : end;
    // A line that would take the block past its sizes starts the next one.
    if (lines > 0 && (lines === BLOCK_LINES || lineEnd - start > BLOCK_CHARACTERS)) {
      blocks.push(text.slice(start, at - 1));
      start = at;
      lines = 0;
    }
    lines += 1;
    if (end === -1) break;
    at = end + 1;
  }
  blocks.push(text.slice(start));
  return blocks;
}

/** A text as the field's document. */
export function sourceDocument(text: string): JSONContent {
  return {
    type: 'doc',
    content: sourceBlocks(text).map((block) => ({
      type: 'sourceLines',
      ...(block ? { content: [{ type: 'text', text: block }] } : {}),
    })),
  };
}

/** The text the field's document holds. */
export function sourceText(doc: ProseNode): string {
  const blocks: string[] = [];
  doc.forEach((block) => blocks.push(block.textContent));
  return blocks.join('\n');
}

/**
 * The text of `after`, a document made from `before` (whose text is `text`) by a change: the
 * blocks the change left as they were are taken from `text` as they stand there, so that a key
 * costs the blocks it changed, not the whole text.
 */
export function sourceTextAfter(before: ProseNode, text: string, after: ProseNode): string {
  if (before === after) return text;
  const shared = Math.min(before.childCount, after.childCount);
  // The blocks alike from the start, and the length of their text with a line break after each.
  let first = 0;
  let head = 0;
  while (first < shared && before.child(first) === after.child(first)) {
    head += before.child(first).content.size + 1;
    first += 1;
  }
  // The blocks alike from the end, and the length of their text with a line break before each.
  let beforeEnd = before.childCount;
  let afterEnd = after.childCount;
  let tail = 0;
  while (
    beforeEnd > first &&
    afterEnd > first &&
    before.child(beforeEnd - 1) === after.child(afterEnd - 1)
  ) {
    beforeEnd -= 1;
    afterEnd -= 1;
    tail += after.child(afterEnd).content.size + 1;
  }
  const parts: string[] = [];
  if (first > 0) parts.push(text.slice(0, head - 1));
  for (let index = first; index < afterEnd; index += 1) parts.push(after.child(index).textContent);
  if (afterEnd < after.childCount) parts.push(text.slice(text.length - tail + 1));
  return parts.join('\n');
}

/** The text's length in code units, from the document's size: each block takes its text and two. */
export function sourceLength(doc: ProseNode): number {
  return doc.content.size - doc.childCount - 1;
}

export const SourceDoc = Node.create({ name: 'doc', topNode: true, content: 'sourceLines+' });

export const SourceText = Node.create({ name: 'text', group: 'inline' });

export const SourceLines = Node.create({
  name: 'sourceLines',
  content: 'text*',
  marks: '',
  code: true,
  // Ahead of the editor's own keys: Enter starts a new line here, never a paragraph.
  priority: 1000,
  parseHTML: () => [{ tag: 'div', preserveWhitespace: 'full' }],
  renderHTML: () => ['div', 0],
  addKeyboardShortcuts() {
    const newLine = () => this.editor.commands.newlineInCode();
    return { Enter: newLine, 'Shift-Enter': newLine, 'Mod-Enter': newLine };
  },
});

function tooLong(text: string): boolean {
  if (text.length > SPLIT_CHARACTERS) return text.indexOf('\n') !== -1;
  let lines = 1;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) {
    lines += 1;
    if (lines > SPLIT_LINES) return true;
  }
  return false;
}

/** Where a text offset inside a block lands once the block is split after `ends` (its texts' ends). */
function positionAfterSplit(contentStart: number, ends: readonly number[], offset: number): number {
  let before = 0;
  while (before < ends.length && ends[before] < offset) before += 1;
  return contentStart + offset + before;
}

/** Splits each block the change made too long, keeping the selection where it was in the text. */
function splitLongBlocks(tr: Transaction, from: number, to: number): boolean {
  const long: { start: number; text: string }[] = [];
  tr.doc.nodesBetween(from, to, (block, start) => {
    const text = block.textContent;
    if (tooLong(text)) long.push({ start, text });
    return false;
  });
  if (long.length === 0) return false;
  let { anchor, head } = tr.selection;
  const keepsText = tr.selection instanceof TextSelection;
  // From the last block back, so that the positions before each still hold.
  for (const { start, text } of long.reverse()) {
    const contentStart = start + 1;
    const ends: number[] = [];
    let end = -1;
    for (const block of sourceBlocks(text).slice(0, -1)) {
      end += block.length + 1;
      ends.push(end);
    }
    for (let index = ends.length - 1; index >= 0; index -= 1) {
      const at = contentStart + ends[index];
      tr.delete(at, at + 1).split(at);
    }
    const blockEnd = contentStart + text.length;
    const place = (position: number) =>
      position >= contentStart && position <= blockEnd
        ? positionAfterSplit(contentStart, ends, position - contentStart)
        : position < contentStart
          ? position
          : position + ends.length;
    anchor = place(anchor);
    head = place(head);
  }
  if (keepsText) tr.setSelection(TextSelection.create(tr.doc, anchor, head));
  return true;
}

/** Keeps every block within its sizes after each change of the text. */
export function sourceBlockSizes(): Plugin {
  return new Plugin({
    key: new PluginKey('sourceBlockSizes'),
    appendTransaction(transactions, before, after) {
      // A new text comes in blocks already; text being composed is left whole until it is done.
      if (
        before.doc === after.doc ||
        transactions.some((tr) => tr.getMeta(SOURCE_RESET) || tr.getMeta('composition'))
      ) {
        return null;
      }
      const from = before.doc.content.findDiffStart(after.doc.content);
      const ends = before.doc.content.findDiffEnd(after.doc.content);
      if (from === null || !ends) return null;
      const to = Math.max(from, ends.b);
      const tr = after.tr;
      return splitLongBlocks(tr, from, to) ? tr.setMeta(SOURCE_SPLIT, true) : null;
    },
  });
}
