// @vitest-environment happy-dom
// Every text the rich editor opens is written back meaning what it meant: the same blocks,
// characters, marks, link targets, list numbers and code; and writing it again changes nothing.
// What the editor cannot hold as written is left to the Markdown source instead.
import { Editor } from '@tiptap/react';
import { tests } from 'commonmark-spec';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { hasSourceOnlyMarkdown } from '../markdown';
import { createEditorExtensions, markdownToEditorHtml } from './editor-content';
import { markdownMeaning } from './markdown-meaning';
import { serializeMarkdown } from './markdown-serializer';
import { NOTE_SOURCE_RESET } from './note-content-guard';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

const NOTE_IMAGE = '/api/note-images/0190a5b2-7c3d-7e4f-8a9b-0123456789ab';
const OUTSIDE_IMAGE = 'an image outside the note images';
const SPACED_CODE = 'inline code ending in spaces at the end of a block';

/** The examples the rich editor leaves to the source, and why. */
const SOURCE_ONLY_EXAMPLES: Record<number, string> = {
  129: 'a code block holding only a line break and two spaces',
  331: SPACED_CODE,
  334: SPACED_CODE,
  336: SPACED_CODE,
  517: OUTSIDE_IMAGE,
  520: OUTSIDE_IMAGE,
  531: OUTSIDE_IMAGE,
  ...Object.fromEntries(
    [...Array.from({ length: 18 }, (_, i) => 572 + i), 591].map((n) => [n, OUTSIDE_IMAGE]),
  ),
};

// One editor for all cases, loaded the way the editor takes in a value from outside.
let editor: Editor;
beforeAll(() => {
  editor = new Editor({
    extensions: createEditorExtensions({ maxLength: () => 1_000_000, report: () => {} }),
  });
});
afterAll(() => editor.destroy());

function write(text: string): string {
  editor
    .chain()
    .command(({ tr }) => {
      tr.setMeta(NOTE_SOURCE_RESET, true);
      return true;
    })
    .setContent(markdownToEditorHtml(text), { emitUpdate: false })
    .run();
  return serializeMarkdown(editor.state.doc);
}

function expectKept(text: string): string {
  expect(hasSourceOnlyMarkdown(text)).toBe(false);
  const written = write(text);
  expect(markdownMeaning(written)).toEqual(markdownMeaning(text));
  expect(write(written)).toBe(written);
  return written;
}

describe('CommonMark examples through the editor', () => {
  const examples = tests.map((example) => [
    example.number,
    example.section,
    SOURCE_ONLY_EXAMPLES[example.number] ? 'source-only' : 'kept',
    example.markdown.replace(/→/g, '\t'),
  ]);

  it.each(examples)('example %i (%s): %s', (number, _section, expected, markdown) => {
    if (expected === 'source-only') expect(hasSourceOnlyMarkdown(String(markdown))).toBe(true);
    else expectKept(String(markdown));
    expect(SOURCE_ONLY_EXAMPLES[Number(number)] === undefined).toBe(expected === 'kept');
  });
});

type Expected = 'kept' | 'source-only' | { written: string };

const NOTES: [string, string, Expected][] = [
  [
    'a shopping list with nested bullets',
    '- Fruit\n  - apples\n  - pears\n- Bread\n- Milk',
    { written: '- Fruit\n  - apples\n  - pears\n- Bread\n- Milk' },
  ],
  [
    'a recipe numbered from 3',
    '3. Heat the oven\n4. Mix the flour\n5. Bake',
    { written: '3. Heat the oven\n4. Mix the flour\n5. Bake' },
  ],
  ['a step that is only a code block', '1. Install\n2. ```sh\n   npm ci\n   ```\n3. Run', 'kept'],
  ['a code fence holding backticks', '````md\nUse ```js fences\n````', 'kept'],
  ['a code block ending in a blank line', '```\nnpm ci\n\n```', 'kept'],
  ['indented code at the end of a note', 'Run:\n\n    make all\n', 'kept'],
  ['snake_case words', 'Rename user_id to account_id in the_table.', 'kept'],
  ['lines starting with a year and a full stop', '2024. A good year\n1999. Another', 'kept'],
  ['hashtags', '#todo #work call Ann', 'kept'],
  ['a heading holding a hashtag at its end', '## Plans #', 'kept'],
  ['a heading whose text ends in #', '## Learn C\\#\n\n# Notes \\###', 'kept'],
  ['a two-line setext heading', 'Project\nplan\n===\n\nSub\n---', 'kept'],
  [
    'a table with escaped pipes',
    '| Command | Meaning |\n| --- | :---: |\n| `a \\| b` | pipe a into b |\n| x \\| y | either |',
    'kept',
  ],
  [
    'URLs with underscores and parentheses',
    'See https://en.wikipedia.org/wiki/Foo_(bar) and https://example.com/a_b_c?x=1&y=2.',
    'kept',
  ],
  [
    'a link whose address holds parentheses, a backslash and a title',
    '[wiki](https://en.wikipedia.org/wiki/Foo_\\(bar\\) "The page") [path](https://x.example/a\\\\b)',
    'kept',
  ],
  ['breaks opening a paragraph', '<br><br>, then<br>more', 'kept'],
  ['an empty heading and an empty item', '#\n\n-\n\ntext', 'kept'],
  ['hard breaks', 'Line one  \nLine two\\\nLine three\nLine four<br><br>after a gap', 'kept'],
  [
    'a block quote holding lists',
    '> Notes:\n> - one\n>   - one and a half\n> - two\n>\n> 1. first\n> 2. second',
    'kept',
  ],
  ['emphasis around code', '*open `config.json`* and **`npm ci`** then', 'kept'],
  ['emphasis around strong text', '_Note: this is **important**_', 'kept'],
  ['a link whose text holds code', '[the `README` file](https://example.com/readme)', 'kept'],
  [
    'a paragraph after a nested list',
    '- Packing\n  - socks\n  - towel\n\n  Check the weather first.\n- Tickets',
    'kept',
  ],
  [
    'a mail address as plain text and as a link',
    'Write to ann\\@example.com or bob@example.com',
    'kept',
  ],
  [
    'paragraph lines that read as other blocks',
    'Score\n-- -\nmore\n--- -\nTitle\n-- --\n1) one\n+ plus\n= equals',
    'kept',
  ],
  ['a paragraph starting with spaces or a tab', '&#32;   four spaces\n\n&#9;tab', 'kept'],
  ['tabs in list items and code', '-\tone\n-\ttwo\n\n```\n\tindented\n```', 'kept'],
  ['empty list items and a sublist on its marker line', '- a\n-\n- c\n\n-\n  - -\n\n- - x', 'kept'],
  [
    'a link whose text holds brackets and image syntax',
    '[see [1] and \\![i](/api/x)](https://example.com) www.w.com![i](/api/note)',
    'kept',
  ],
  ['an exclamation mark before a link', 'Wow\\![site](https://example.com)', 'kept'],
  ['two lists one after the other', '- a\n- b\n\n* c\n\n1. one\n\n1) two', 'kept'],
  ['strike-through', '~~done~~ and ~also~ pending', 'kept'],
  ['emphasis overlapping', '***both** italic* and *italic **both***', 'kept'],
  ['HTML that shows as text', 'a <span>x</span> <br> b\n\n<div>\nblock\n</div>', 'kept'],
  ['entities', '&copy; 2024 &amp; co &lt;tag&gt;', 'kept'],
  ['a note image', `Chart: ![chart *q1*](${NOTE_IMAGE})`, 'kept'],
  ['an empty table cell and alignment', '| a | b |\n| :-- | --: |\n|  | 2 |', 'kept'],
  ['a bare web address', 'Go to www.example.com/start today', 'kept'],
  ['a backslash at the end of a line', 'C:\\\\temp\\\\\nnext', 'kept'],
  [
    'meeting notes',
    '# Weekly sync\n\n**Present:** Ann, Bob\n\n## Actions\n\n1. Ann: send the *draft*\n2. Bob: fix `build.sh`\n   - see [the log](https://ci.example.com/run/42)\n\n---\n\n> Next time: 10:00',
    'kept',
  ],
  ['a task list', '- [ ] buy milk\n- [x] call Ann', 'source-only'],
  ['an outside image', '![cat](https://images.example.com/cat.png)', 'source-only'],
  ['inline code ending in a space inside a line', 'Type `git ` then', 'kept'],
  ['inline code ending in a space before a line break', 'Type `git `\nthen', 'kept'],
  ['inline code ending in a space at the end of a paragraph', 'Type `git `', 'source-only'],
];

describe('typical notes through the editor', () => {
  it.each(NOTES)('%s', (_name, text, expected) => {
    if (expected === 'source-only') {
      expect(hasSourceOnlyMarkdown(text)).toBe(true);
      return;
    }
    const written = expectKept(text);
    if (typeof expected === 'object') expect(written).toBe(expected.written);
  });
});
