// Lines of the Markdown source field as a text area has them: where the line around a document
// position begins and ends, and where its line break ends, whether that break is a character in a
// block or the edge between two blocks.
import type { Node as ProseNode } from '@tiptap/pm/model';

export interface SourceLine {
  /** The document positions of the line's first character and of its end. */
  start: number;
  end: number;
  /** Past the line break after it; `end` on the last line. */
  breakEnd: number;
}

/** The line around `pos` (a position inside a block). */
export function sourceLineAt(doc: ProseNode, pos: number): SourceLine {
  const $pos = doc.resolve(pos);
  if ($pos.depth === 0) {
    // Between blocks: the start of the next one, or the end of the last.
    const index = $pos.index(0);
    return sourceLineAt(doc, index < doc.childCount ? pos + 1 : pos - 1);
  }
  const block = $pos.parent;
  const text = block.textContent;
  const contentStart = $pos.start(1);
  const offset = $pos.parentOffset;
  const start = text.lastIndexOf('\n', offset - 1) + 1;
  const found = text.indexOf('\n', offset);
  const end = found === -1 ? text.length : found;
  const last = $pos.index(0) === doc.childCount - 1;
  const breakEnd =
    found !== -1 ? contentStart + end + 1 : last ? contentStart + end : contentStart + end + 2;
  return { start: contentStart + start, end: contentStart + end, breakEnd };
}

export interface SourceRange {
  from: number;
  to: number;
}

/**
 * The word a double click at `pos` selects, as the engine's text area does: the word, run of
 * spaces or mark the position stands before; at a line's end the line break after it; at the
 * text's end the word before.
 */
export function sourceWordAt(doc: ProseNode, pos: number): SourceRange {
  const line = sourceLineAt(doc, pos);
  if (pos >= line.end && line.breakEnd > line.end) return { from: line.end, to: line.breakEnd };
  const text = doc.textBetween(line.start, line.end);
  const offset = Math.min(pos, line.end) - line.start;
  const segmenter = new Intl.Segmenter(undefined, { granularity: 'word' });
  for (const { index, segment } of segmenter.segment(text)) {
    const end = index + segment.length;
    if (offset < end || (offset === text.length && end === text.length && text.length > 0)) {
      return { from: line.start + index, to: line.start + end };
    }
  }
  return { from: pos, to: pos };
}
