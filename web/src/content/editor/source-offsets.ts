// Offsets in the text the Markdown source field holds, and the document positions they stand at.
// A block's text starts one past its opening; the line break between two blocks stands for the
// first one's closing and the next one's opening.
import type { Node as ProseNode } from '@tiptap/pm/model';

/** The text offset of document position `pos`; a point between blocks counts as the next's start. */
export function sourceOffset(doc: ProseNode, pos: number): number {
  let offset = 0;
  let start = 0;
  for (let index = 0; index < doc.childCount; index += 1) {
    const size = doc.child(index).content.size;
    if (pos <= start + 1 + size) return offset + Math.max(0, pos - start - 1);
    offset += size + 1;
    start += size + 2;
  }
  return offset - 1;
}

/** The document position of text offset `offset` (the text's end past it). */
export function sourcePosition(doc: ProseNode, offset: number): number {
  let left = Math.max(0, offset);
  let start = 0;
  for (let index = 0; index < doc.childCount; index += 1) {
    const size = doc.child(index).content.size;
    if (left <= size) return start + 1 + left;
    left -= size + 1;
    start += size + 2;
  }
  return doc.content.size - 1;
}
