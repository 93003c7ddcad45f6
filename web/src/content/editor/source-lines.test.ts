// Lines, words and offsets of the Markdown source field as a text area has them, wherever the
// field's blocks begin and end: the line a triple click selects, the word a double click selects,
// what smart delete takes along, and where a word deletion stops.
import { getSchema } from '@tiptap/core';
import { Node as ProseNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { SourceDoc, SourceLines, SourceText, sourceText } from './source-document';
import { sourceLineAt, sourceWordAt } from './source-lines';
import { sourceOffset, sourcePosition } from './source-offsets';
import { smartRange } from './source-pointer';
import { textWordEnd } from './source-words';

const schema = getSchema([SourceDoc, SourceText, SourceLines]);

/** A document of the given blocks, each a block's text. */
const doc = (...blocks: string[]) =>
  schema.node(
    'doc',
    null,
    blocks.map((block) => schema.node('sourceLines', null, block ? schema.text(block) : undefined)),
  );

// "alpha beta\n\nlast of one" | "first of two\nend" | "" | "the end"
const blocks = doc('alpha beta\n\nlast of one', 'first of two\nend', '', 'the end');
const text = sourceText(blocks);
const at = (offset: number) => sourcePosition(blocks, offset);
const span = ({ from, to }: { from: number; to: number }) => [
  sourceOffset(blocks, from),
  sourceOffset(blocks, to),
];

describe('the source field as a text area', () => {
  it('maps text offsets to positions and back across every block', () => {
    for (let offset = 0; offset <= text.length; offset += 1) {
      expect(sourceOffset(blocks, sourcePosition(blocks, offset))).toBe(offset);
    }
    expect(sourceOffset(blocks, 0)).toBe(0);
    expect(sourceOffset(blocks, blocks.content.size)).toBe(text.length);
  });

  it.each([
    // [what, the offset clicked, the line it selects with its line break]
    ['a first line', 3, 'alpha beta\n'],
    ['an empty line', 11, '\n'],
    ["a block's last line", 15, 'last of one\n'],
    ["a block's first line", 25, 'first of two\n'],
    ['an empty block', text.indexOf('\n\nthe') + 1, '\n'],
    ['the last line', text.length - 1, 'the end'],
  ])('selects %s whole with its line break on a triple click', (_what, offset, line) => {
    const { start, breakEnd } = sourceLineAt(blocks, at(offset));
    const [from, to] = span({ from: start, to: breakEnd });
    expect(text.slice(from, to)).toBe(line);
  });

  it.each([
    ['a word', 2, 'alpha'],
    ['the space after a word', 5, ' '],
    ["a line's end", 10, '\n'],
    ['an empty line', 11, '\n'],
    ["a block's last word", 20, 'one'],
    ["a block's end: the edge to the next", 23, '\n'],
    ['an empty block', text.indexOf('\n\nthe') + 1, '\n'],
    ["the text's end: the word before", text.length, 'end'],
  ])('selects %s on a double click', (_what, offset, word) => {
    const [from, to] = span(sourceWordAt(blocks, at(offset)));
    expect(text.slice(from, to)).toBe(word);
  });

  it.each([
    ['a word between spaces: the space before', 'say hello world', 'hello', ' hello'],
    ["a line's first word: the space after", 'hello world', 'hello', 'hello '],
    ["a line's last word", 'say hello', 'hello', ' hello'],
    ['a word before a full stop', 'say hello.', 'hello', ' hello'],
    ['a word alone on its line', 'x\nhello\ny', 'hello', null],
    ['words that end with a space', 'say hello world', 'hello ', null],
  ])('takes along for %s on smart delete', (_what, line, words, taken) => {
    const one = doc(line);
    const from = line.indexOf(words) + 1;
    const range = smartRange(one, from, from + words.length);
    expect(range && one.textBetween(range.from, range.to, '\n')).toBe(taken);
  });

  it.each([
    // [the text, the caret, the direction, where a word deletion stops]
    ['gamma\ndelta', 6, 'backward', 0],
    ['gamma\n\n  delta', 9, 'backward', 0],
    ['set.**\ndelta', 7, 'backward', 0],
    ['one two', 7, 'backward', 4],
    ['one two', 0, 'backward', 0],
    ['gamma\ndelta', 5, 'forward', 11],
    ['gamma  \n  delta more', 5, 'forward', 15],
    ['one two', 7, 'forward', 7],
  ] as const)('deletes words of %j from %i %s to %i', (value, caret, direction, end) => {
    expect(textWordEnd(value, caret, direction)).toBe(end);
  });

  it('reads every line and word of a text held as one node as of one in blocks', () => {
    const whole = ProseNode.fromJSON(schema, {
      type: 'doc',
      content: [{ type: 'sourceLines', content: [{ type: 'text', text }] }],
    });
    for (let offset = 0; offset <= text.length; offset += 1) {
      const line = sourceLineAt(whole, sourcePosition(whole, offset));
      const lineInBlocks = sourceLineAt(blocks, at(offset));
      expect([line.start, line.end, line.breakEnd].map((pos) => sourceOffset(whole, pos))).toEqual(
        [lineInBlocks.start, lineInBlocks.end, lineInBlocks.breakEnd].map((pos) =>
          sourceOffset(blocks, pos),
        ),
      );
      const word = sourceWordAt(whole, sourcePosition(whole, offset));
      expect([word.from, word.to].map((pos) => sourceOffset(whole, pos))).toEqual(
        span(sourceWordAt(blocks, at(offset))),
      );
    }
  });
});
