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

// Emphasis that starts or ends on punctuation beside a letter outside it cannot be said in
// Markdown: its delimiters would read as text. It is written so that it reads back, the
// punctuation just outside the delimiters, every character kept.
describe('Emphasis beside punctuation', () => {
  const LINK = { type: 'link', attrs: { href: 'https://x.example' } };
  type Segment = [string, ...string[]];
  const line = (segments: Segment[]): JSONContent => ({
    type: 'doc',
    content: [
      {
        type: 'paragraph',
        content: segments.map(([text, ...marks]) => ({
          type: 'text',
          text,
          marks: marks.map((type) => (type === 'link' ? LINK : { type })),
        })),
      },
    ],
  });
  const segments = (doc: JSONContent): Segment[] =>
    (doc.content?.[0]?.content ?? []).map((node) => [
      node.text ?? '',
      ...(node.marks ?? []).map((mark) => mark.type).sort(),
    ]);

  it.each<[string, Segment[], string, Segment[]]>([
    [
      'bold ending in a colon before a letter',
      [['Start. '], ['Note:', 'bold'], ['next']],
      'Start. **Note**:next',
      [['Start. '], ['Note', 'bold'], [':next']],
    ],
    [
      'italic ending in a parenthesis',
      [['(a)', 'italic'], ['b']],
      '*(a*)b',
      [['(a', 'italic'], [')b']],
    ],
    ['bold ending in a full stop', [['5.', 'bold'], ['th']], '**5**.th', [['5', 'bold'], ['.th']]],
    [
      'strike-through ending in an exclamation mark',
      [['old!', 'strike'], ['new']],
      '~~old~~\\!new',
      [['old', 'strike'], ['!new']],
    ],
    [
      'bold starting with a full stop after a letter',
      [['site'], ['.com', 'bold']],
      'site.**com**',
      [['site.'], ['com', 'bold']],
    ],
    [
      'italic starting with a quote after a letter',
      [['x'], ["'quoted'", 'italic']],
      "x'*quoted'*",
      [["x'"], ["quoted'", 'italic']],
    ],
    [
      'bold and italic ending together in a colon',
      [['Note:', 'bold', 'italic'], ['next']],
      '***Note***:next',
      [['Note', 'bold', 'italic'], [':next']],
    ],
    [
      'bold meeting italic that starts with a parenthesis',
      [
        ['a', 'bold'],
        ['(b)', 'italic'],
      ],
      '**a**(*b)*',
      [['a', 'bold'], ['('], ['b)', 'italic']],
    ],
    [
      'bold in a parenthesis between letters, italic inside',
      [['a'], ['(see ', 'bold'], ['this', 'bold', 'italic'], [')', 'bold'], ['b']],
      'a(**see *this***)b',
      [['a('], ['see ', 'bold'], ['this', 'bold', 'italic'], [')b']],
    ],
    [
      'bold over a link and on past it, after a letter',
      [['a'], ['link', 'bold', 'link'], [' more', 'bold']],
      'a[**link**](https://x.example) **more**',
      [['a'], ['link', 'bold', 'link'], [' '], ['more', 'bold']],
    ],
    [
      'bold and strike-through on a parenthesis between letters',
      [['a'], ['(x)', 'bold', 'strike'], ['b']],
      'a**~~(x)~~**b',
      [['a'], ['(x)', 'bold', 'strike'], ['b']],
    ],
    // Nothing shows the emphasis there: the text is kept, the emphasis is not.
    [
      'italic code between letters',
      [['x'], ['code', 'code', 'italic'], ['y']],
      'x`code`y',
      [['x'], ['code', 'code'], ['y']],
    ],
    ['a bold emoji between letters', [['a'], ['🎉', 'bold'], ['b']], 'a🎉b', [['a🎉b']]],
    // Emphasis that no spelling brings back beside this punctuation: the writer gives up on it
    // after its rounds of reshaping and reading back, and keeps the link and every character.
    [
      'emphasis over a link and on through punctuation',
      [
        ['a'],
        ['a', 'bold', 'italic', 'link'],
        ['(', 'italic'],
        ['"', 'bold', 'italic', 'strike'],
        ['~', 'bold'],
      ],
      'a[a](https://x.example)("\\~',
      [['a'], ['a', 'link'], ['("~']],
    ],
    [
      'a bold quotation between ideographs',
      [['文'], ['「引」', 'bold'], ['文']],
      '文「**引**」文',
      [['文「'], ['引', 'bold'], ['」文']],
    ],
    // Beside a space the delimiters read as written.
    [
      'bold ending in a colon before a space',
      [['Note:', 'bold'], [' next']],
      '**Note:** next',
      [['Note:', 'bold'], [' next']],
    ],
  ])('writes %s', (_, content, markdown, back) => {
    const { written, second } = roundTrip(line(content));
    expect(written).toBe(markdown);
    expect(segments(second)).toEqual(back);
  });

  // Any mix of letters, punctuation, spaces and marks: every character comes back, no mark comes
  // back that was not there, links and code stay where they were, and writing it again keeps it.
  it('reads back what any paragraph of them shows', () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
      return seed / 2_147_483_648;
    };
    const pick = <T>(items: readonly T[]) => items[Math.floor(random() * items.length)];
    const CHARACTERS = [...'ab é.:()!?\'",*_~'];
    const MARKS = ['bold', 'italic', 'strike', 'code', 'link'];
    // The characters that show, with their marks; spaces show as one, never at a line's ends.
    const shown = (doc: JSONContent) =>
      segments(doc).flatMap(([text, ...marks]) =>
        [...text].filter((char) => !/\s/.test(char)).map((char) => ({ char, marks })),
      );
    const text = (doc: JSONContent) =>
      segments(doc)
        .map(([words]) => words)
        .join('')
        .replace(/\s+/g, ' ')
        .trim();
    // One editor for all rounds, each text loaded into it as a text from outside is.
    const editor = load(line([['x']]));
    const read = (content: string | JSONContent) => {
      editor.commands.setContent(
        typeof content === 'string' ? markdownToEditorHtml(content) : content,
        { emitUpdate: false },
      );
      return { doc: editor.getJSON(), written: serializeMarkdown(editor.state.doc) };
    };
    for (let round = 0; round < 300; round += 1) {
      const content: Segment[] = Array.from({ length: 1 + Math.floor(random() * 5) }, () => {
        const words = Array.from({ length: 1 + Math.floor(random() * 3) }, () =>
          pick(CHARACTERS),
        ).join('');
        const marks = MARKS.filter((mark) => random() < 0.35 && (mark !== 'link' || words.trim()));
        return [words, ...marks];
      });
      const { doc: first, written } = read(line(content));
      const { doc: second, written: again } = read(written);
      const case_ = { content, written };
      expect([case_, text(second)]).toEqual([case_, text(first)]);
      const after = shown(second);
      shown(first).forEach(({ marks }, index) => {
        const { marks: back } = after[index];
        const added = back.filter((mark) => !marks.includes(mark));
        const lost = marks.filter(
          (mark) => ['code', 'link'].includes(mark) && !back.includes(mark),
        );
        expect([case_, index, added, lost]).toEqual([case_, index, [], []]);
      });
      expect([case_, segments(read(again).doc)]).toEqual([case_, segments(second)]);
    }
  });
});
