// The source field's document under many random edits: its text is always the text edited as a
// string would be, the text read from the changed blocks alone is the same, and no block is left
// past its sizes.
import { getSchema } from '@tiptap/core';
import { Node as ProseNode } from '@tiptap/pm/model';
import { EditorState } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import {
  SourceDoc,
  SourceLines,
  SourceText,
  sourceBlockSizes,
  sourceDocument,
  sourceLength,
  sourceText,
  sourceTextAfter,
} from './source-document';

const schema = getSchema([SourceDoc, SourceText, SourceLines]);

/** The document position of a text offset, at the end of a block rather than the next's start. */
function positionOf(doc: ProseNode, offset: number): number {
  let left = offset;
  let position = -1;
  doc.forEach((block, start) => {
    if (position !== -1) return;
    if (left <= block.content.size) position = start + 1 + left;
    else left -= block.content.size + 1;
  });
  return position;
}

/** A small deterministic random source, so that a failure can be run again. */
function random(seed: number) {
  let state = seed;
  return (below: number) => {
    state = (Math.imul(state, 1_103_515_245) + 12_345) >>> 0;
    return (state >>> 8) % below;
  };
}

function pieceOf(next: (below: number) => number): string {
  const kinds = ['', 'a', 'word ', '\n', '\n\n', 'x'.repeat(700), 'line\n'.repeat(20), '😀', '\r'];
  let piece = '';
  for (let count = next(4); count > 0; count -= 1) piece += kinds[next(kinds.length)];
  return piece;
}

describe('the source document', () => {
  it.each([1, 2, 3, 4])('keeps the text exact through random edits (seed %i)', (seed) => {
    const next = random(seed);
    let text = `${'first line\n'.repeat(30)}${'y'.repeat(1_500)}\n\nlast`;
    let state = EditorState.create({
      schema,
      doc: ProseNode.fromJSON(schema, sourceDocument(text)),
      plugins: [sourceBlockSizes()],
    });
    for (let step = 0; step < 300; step += 1) {
      const from = next(text.length + 1);
      const to = Math.min(text.length, from + (next(3) === 0 ? next(400) : next(3)));
      const inserted = pieceOf(next);
      const { tr } = state;
      const start = positionOf(state.doc, from);
      const end = positionOf(state.doc, to);
      if (inserted) tr.insertText(inserted, start, end);
      else tr.delete(start, end);
      const before = state;
      state = state.apply(tr);
      text = text.slice(0, from) + inserted + text.slice(to);

      expect(sourceText(state.doc)).toBe(text);
      expect(sourceTextAfter(before.doc, sourceText(before.doc), state.doc)).toBe(text);
      expect(sourceLength(state.doc)).toBe(text.length);
      state.doc.forEach((block) => {
        const lines = block.textContent.split('\n');
        if (lines.length > 1) {
          expect(lines.length).toBeLessThanOrEqual(16);
          expect(block.content.size).toBeLessThanOrEqual(1_024);
        }
      });
    }
  });

  it('reads a text from its changed blocks alone whatever blocks came or went', () => {
    const doc = (...blocks: string[]) =>
      schema.node(
        'doc',
        null,
        blocks.map((block) =>
          schema.node('sourceLines', null, block ? schema.text(block) : undefined),
        ),
      );
    const before = doc('a', 'bb', '', 'ccc');
    // Block by block: 'a' at 0-3, 'bb' at 3-7, '' at 7-9, 'ccc' at 9-14.
    const [a, bb, empty, ccc] = [0, 3, 7, 9].map((at, index) =>
      before.content.cut(at, [3, 7, 9, 14][index]),
    );
    const of = (...parts: (typeof a)[]) =>
      before.copy(parts.reduce((all, part) => all.append(part)));
    const cases: [string, ProseNode][] = [
      ['a\nbb\n\nccc', of(a, bb, empty, ccc)],
      ['a\nbb\n\nccc\nnew', of(a, bb, empty, ccc, doc('new').content)],
      ['new\na\nbb\n\nccc', of(doc('new').content, a, bb, empty, ccc)],
      ['a\nccc', of(a, ccc)],
      ['ccc', of(ccc)],
      ['a', of(a)],
      ['a\nX\nccc', of(a, doc('X').content, ccc)],
      ['a\nX\n\nccc', of(a, doc('X').content, empty, ccc)],
      ['X\nY', of(doc('X', 'Y').content)],
    ];
    for (const [text, after] of cases) {
      expect(sourceText(after)).toBe(text);
      expect(sourceTextAfter(before, 'a\nbb\n\nccc', after)).toBe(text);
    }
  });
});
