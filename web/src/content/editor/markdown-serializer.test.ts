// @vitest-environment happy-dom
// Markdown written back from the rich editor reads as the same document, whatever the text holds.
import { Editor, type JSONContent } from '@tiptap/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions, markdownToEditorHtml } from './editor-content';
import { serializeMarkdown } from './markdown-serializer';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

const NOTE_IMAGE = '/api/note-images/0190a5b2-7c3d-7e4f-8a9b-0123456789ab';

const editors: Editor[] = [];
afterEach(() => editors.splice(0).forEach((editor) => editor.destroy()));

function load(content: string | JSONContent): Editor {
  const editor = new Editor({
    extensions: createEditorExtensions({ maxLength: () => 100_000, report: () => {} }),
    content: typeof content === 'string' ? markdownToEditorHtml(content) : content,
  });
  editors.push(editor);
  return editor;
}

/** Loads the written text again and answers it with the document it reads as. */
function roundTrip(content: string | JSONContent) {
  const first = load(content).getJSON();
  const written = serializeMarkdown(load(first).state.doc);
  return { first, written, second: load(written).getJSON() };
}

const paragraph = (...lines: string[]): JSONContent => ({
  type: 'doc',
  content: [
    {
      type: 'paragraph',
      content: lines.flatMap((text, index) => [
        ...(index > 0 ? [{ type: 'hardBreak' }] : []),
        ...(text ? [{ type: 'text', text }] : []),
      ]),
    },
  ],
});

describe('Markdown written back from the editor', () => {
  it.each([
    ['headings', '# One\n\n## Two *em*\n\n###### Six', 'heading heading heading'],
    ['a bullet list', '- one\n- two **bold**\n    - nested', 'bulletList'],
    ['an ordered list', '3. three\n4. four', 'orderedList'],
    [
      'code',
      'Some `a`b`` code`\n\n```ts\nconst x = 1; // # not a heading\n```',
      'paragraph codeBlock',
    ],
    [
      'links and images',
      `[site](https://example.com "Home") and ![chart](${NOTE_IMAGE})`,
      'paragraph',
    ],
    ['a table', '| A | B \\| C |\n| --- | :---: |\n| 1 | `2` |', 'table'],
    ['a quote', '> quoted\n> - item', 'blockquote'],
    ['a thematic break', 'above\n\n---\n\nbelow', 'paragraph horizontalRule paragraph'],
  ])('keeps %s', (_, markdown, blocks) => {
    const { first, second } = roundTrip(markdown);
    expect(first.content?.map((node) => node.type).join(' ')).toBe(blocks);
    expect(second).toEqual(first);
  });

  it.each([
    ['a year that reads as an ordered list', paragraph('2024. Year'), '2024\\. Year'],
    ['a number and parenthesis', paragraph('3) x'), '3\\) x'],
    ['a bare number and dot', paragraph('Count', '1.'), 'Count\n1\\.'],
    ['a dash that reads as a bullet', paragraph('- dash'), '\\- dash'],
    ['a plus alone', paragraph('+'), '\\+'],
    ['a hash that reads as a heading', paragraph('# tag'), '\\# tag'],
    ['a line of dashes under a line', paragraph('Title', '-'), 'Title\n\\-'],
    ['a thematic break in a paragraph', paragraph('Title', '---'), 'Title\n\\---'],
    ['a line of equals under a line', paragraph('Title', '==='), 'Title\n\\==='],
    ['a spaced thematic break', paragraph('- - -'), '\\- - -'],
    ['digits inside a line', paragraph('In 2024. we met'), 'In 2024. we met'],
  ])('keeps %s as text', (_, doc, markdown) => {
    const { first, written, second } = roundTrip(doc);
    expect(written).toBe(markdown);
    expect(second).toEqual(first);
  });

  // A mark ending in spaces at the end of a paragraph, as typing leaves it. Spaces in code are part
  // of it and come back; at the end of other marks they show nothing, and are left out.
  // With the attributes the reader's link comes with.
  const LINK = { type: 'link', attrs: { href: 'https://x.example', rel: 'noreferrer noopener' } };
  it.each([
    ['code', [{ type: 'code' }], 'a ', 'Say `a `', 'a '],
    ['code of spaces alone', [{ type: 'code' }], '  ', 'Say `  `', '  '],
    ['code ending in a tab', [{ type: 'code' }], 'a\t', 'Say `a\t`', 'a\t'],
    ['code padded on both sides', [{ type: 'code' }], ' a ', 'Say `  a  `', ' a '],
    ['code in bold', [{ type: 'bold' }, { type: 'code' }], 'a ', 'Say **`a `**', 'a '],
    ['code in a link', [LINK, { type: 'code' }], 'a ', 'Say [`a `](https://x.example)', 'a '],
    ['bold', [{ type: 'bold' }], 'a ', 'Say **a**', 'a'],
    ['italic', [{ type: 'italic' }], 'a  ', 'Say *a*', 'a'],
    ['strike-through', [{ type: 'strike' }], 'a ', 'Say ~~a~~', 'a'],
    ['a link', [LINK], 'a ', 'Say [a ](https://x.example)', 'a'],
  ])('writes %s ending in spaces at the end of a paragraph', (_, marks, text, markdown, back) => {
    const { first, written, second } = roundTrip({
      type: 'doc',
      content: [
        {
          type: 'paragraph',
          content: [
            { type: 'text', text: 'Say ' },
            { type: 'text', text, marks },
          ],
        },
      ],
    });
    expect(written).toBe(markdown);
    const content = first.content![0].content!;
    expect(second.content![0].content).toEqual([content[0], { ...content[1], text: back }]);
  });

  it('escapes list-like text inside a list item', () => {
    const { written, first, second } = roundTrip({
      type: 'doc',
      content: [
        {
          type: 'orderedList',
          attrs: { start: 1 },
          content: [
            {
              type: 'listItem',
              content: [{ type: 'paragraph', content: [{ type: 'text', text: '2024. Year' }] }],
            },
          ],
        },
      ],
    });
    expect(written).toBe('1. 2024\\. Year');
    expect(second).toEqual(first);
  });
});

describe('Markdown written block by block', () => {
  // The writer keeps each top-level block's text; what it writes after a change must be what it
  // writes for the same document made afresh.
  const fresh = (editor: Editor) =>
    serializeMarkdown(editor.schema.nodeFromJSON(editor.state.doc.toJSON()));

  it('writes after each change what it writes for the document afresh', () => {
    const editor = load('- a\n- b\n\nbetween\n\n- c\n- d\n\n# Heading\n\nlast words');
    const steps: [string, () => void][] = [
      [
        'typing in the last paragraph',
        () => editor.commands.insertContentAt(editor.state.doc.content.size - 1, ' more'),
      ],
      [
        'removing the paragraph between the lists',
        () => {
          let from = 0;
          let to = 0;
          editor.state.doc.forEach((block, offset, index) => {
            if (index === 1) [from, to] = [offset, offset + block.nodeSize];
          });
          editor.commands.deleteRange({ from, to });
        },
      ],
      ['typing in the first list', () => editor.commands.insertContentAt(4, 'x')],
      ['undoing that', () => editor.commands.undo()],
      ['undoing the removal', () => editor.commands.undo()],
    ];
    const written = [serializeMarkdown(editor.state.doc)];
    for (const [what, step] of steps) {
      step();
      expect([what, serializeMarkdown(editor.state.doc)]).toEqual([what, fresh(editor)]);
      written.push(serializeMarkdown(editor.state.doc));
    }
    // With the paragraph gone, the second list takes the other bullet, so it stays a list of its own.
    expect(written[2]).toBe('- a\n- b\n\n* c\n* d\n\n# Heading\n\nlast words more');
    expect(written[5]).toBe(written[1]);
  });
});
