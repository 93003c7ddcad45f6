// @vitest-environment happy-dom
// Every text the rich editor opens is written back meaning what it meant: the same blocks,
// characters, marks, link targets, list numbers and code, and what only the source holds (link
// addresses and definitions, image addresses, checkboxes, code info text); no letter or digit of
// the source goes missing; and writing it again changes nothing. What the editor cannot hold as
// written is left to the Markdown source instead, and only where writing it would change it.
import { Editor } from '@tiptap/react';
import { tests } from 'commonmark-spec';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { sourceOnlyCause, type SourceOnlyCause } from '../markdown';
import { createEditorExtensions, markdownToEditorHtml } from './editor-content';
import { markdownMeaning } from './markdown-meaning';
import { serializeMarkdown } from './markdown-serializer';
import { NOTE_SOURCE_RESET } from './note-content-guard';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

const NOTE_IMAGE = '/api/note-images/0190a5b2-7c3d-7e4f-8a9b-0123456789ab';

function examples(cause: SourceOnlyCause, numbers: (number | [number, number])[]) {
  return Object.fromEntries(
    numbers
      .flatMap((n) =>
        typeof n === 'number' ? [n] : Array.from({ length: n[1] - n[0] + 1 }, (_, i) => n[0] + i),
      )
      .map((n) => [n, cause]),
  );
}

/** The examples the rich editor leaves to the source, and why. */
const SOURCE_ONLY_EXAMPLES: Record<number, SourceOnlyCause> = {
  // Info text after a code block's language name (or no name the page can show).
  ...examples('detail', [34, 143, 144, 146]),
  // Images on other hosts: the page shows their alt text.
  ...examples('image', [520, [572, 589], 591]),
  // Links to relative addresses, anchors or other schemes, and link definitions.
  ...examples('link', [
    [22, 23],
    [32, 33],
    [192, 196],
    198,
    200,
    [202, 208],
    210,
    [214, 218],
    317,
    404,
    419,
    422,
    433,
    [473, 474],
    [482, 487],
    489,
    492,
    [495, 496],
    [498, 507],
    [509, 510],
    512,
    [514, 519],
    [521, 522],
    [527, 545],
    [549, 550],
    [553, 571],
    [592, 593],
    596,
    [598, 599],
    601,
  ]),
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

/**
 * The letters and digits of a text, counted. Left out, as the editor writes them in another
 * spelling that shows the same: character references (written as the character they stand for),
 * line-break tags (written as Markdown line breaks) and the numbers of list items (written as the
 * page shows them, from the list's start number; numbers of the person's own keep the list in
 * the source, and the meaning holds the start number).
 */
function lettersAndDigits(text: string): Map<string, number> {
  const counts = new Map<string, number>();
  const plain = text
    .replace(/&(?:#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|[A-Za-z][A-Za-z0-9]*);/g, '')
    .replace(/<br\s*\/?>/gi, '')
    .replace(/^(?:[ \t>]*(?:[-+*]|\d{1,9}[.)])(?=[ \t]|$))+/gm, '');
  for (const char of plain.match(/[\p{L}\p{N}]/gu) ?? [])
    counts.set(char, (counts.get(char) ?? 0) + 1);
  return counts;
}

function missingFrom(written: string, original: string): string[] {
  const left = lettersAndDigits(written);
  return [...lettersAndDigits(original)]
    .filter(([char, count]) => (left.get(char) ?? 0) < count)
    .map(([char]) => char);
}

function expectKept(text: string): string {
  expect(sourceOnlyCause(text)).toBeNull();
  const written = write(text);
  expect(markdownMeaning(written)).toEqual(markdownMeaning(text));
  expect(missingFrom(written, text)).toEqual([]);
  expect(write(written)).toBe(written);
  return written;
}

/** A text left to the source for `cause`, which the editor would indeed have changed. */
function expectSourceOnly(text: string, cause: SourceOnlyCause): void {
  expect(sourceOnlyCause(text)).toBe(cause);
  expect(markdownMeaning(write(text))).not.toEqual(markdownMeaning(text));
}

describe('CommonMark examples through the editor', () => {
  const cases = tests.map(
    (example) => [example.number, example.section, example.markdown.replace(/→/g, '\t')] as const,
  );

  it.each(cases)('example %i (%s): %s', (number, _section, markdown) => {
    const cause = SOURCE_ONLY_EXAMPLES[number];
    if (cause) expectSourceOnly(markdown, cause);
    else expectKept(markdown);
  });
});

type Expected = 'kept' | SourceOnlyCause | { written: string };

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
  ['lines starting with a year and a full stop', '2024. A good year\n1999. Another', 'detail'],
  ['years after a first line of text', 'Years:\n2024. A good year\n1999. Another', 'kept'],
  [
    'a list numbered with the first number again',
    '1. one\n1. two\n1. three',
    { written: '1. one\n2. two\n3. three' },
  ],
  ['a list numbered with a slip', '1. one\n2. two\n2. three', 'detail'],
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
    'link',
  ],
  ['an exclamation mark before a link', 'Wow\\![site](https://example.com)', 'kept'],
  ['two lists one after the other', '- a\n- b\n\n* c\n\n1. one\n\n1) two', 'kept'],
  ['strike-through', '~~done~~ and ~also~ pending', 'kept'],
  [
    'emphasis ending or starting beside punctuation inside a word',
    "Start. **Note**:next *(a*)b **5**.th ~~old~~\\!new site.**com** x'*quoted'* a[**link**](https://x.example)b",
    'kept',
  ],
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
  ['a task list', '- [ ] buy milk\n- [x] call Ann', 'task'],
  ['a task item among plain ones', '- eggs\n- [ ] flour\n- milk', 'task'],
  ['an outside image', '![cat](https://images.example.com/cat.png)', 'image'],
  ['a note image with a title', `![chart](${NOTE_IMAGE} "Q1 sales")`, 'detail'],
  [
    'a note image whose description holds a link',
    `![see [q1](https://x.example)](${NOTE_IMAGE})`,
    'link',
  ],
  ['inline code ending in a space inside a line', 'Type `git ` then', 'kept'],
  ['inline code ending in a space before a line break', 'Type `git `\nthen', 'kept'],
  ['inline code ending in a space at the end of a paragraph', 'Type `git `', 'kept'],
  [
    'inline code ending in spaces at the end of a heading, an item, a cell and emphasis',
    '# Run `make `\n\n- run `make  `\n  - sub\n- `b `\n\n| a |\n| - |\n| x `b ` |\n\nSay *`git `*   ',
    'kept',
  ],
  ['inline code of spaces alone at the end of a paragraph', 'Gap: ` `\n\n`   `', 'kept'],
  ['a code block of only a line break and two spaces', '```\n\n  \n```', 'kept'],
  ['a code block with a language', '```js\nlet a = 1;\n```', 'kept'],
  [
    'a code block with a file name after its language',
    '```js title="app.js"\nlet a = 1;\n```',
    'detail',
  ],
  ['a code block whose language the page cannot name', '```c#\nvar a = 1;\n```', 'detail'],
  ['a link to a heading of the note', 'See [the intro](#intro) first.', 'link'],
  ['a link to a relative path', 'Plan in [notes](./docs/notes.md).', 'link'],
  ['a link to a file', 'Open [the file](file:///home/me/plan.pdf) later.', 'link'],
  ['a link to a phone number', 'Call [me](tel:+4412345).', 'link'],
  ['a link with a title to a relative path', '[notes](notes.md "My notes")', 'link'],
  ['an automatic link of another scheme', 'Chat on <irc://irc.example.net/talvor>', 'link'],
  ['a web link with no address after its scheme', '[home](https:)', 'link'],
  ['a mail link with no address', '[write](mailto:)', 'link'],
  [
    'a reference link with its definition',
    'Read [the paper][1] today.\n\n[1]: https://example.com/paper "Paper"',
    'link',
  ],
  ['a shortcut reference link', 'Ask [Ann].\n\n[Ann]: mailto:ann@example.com', 'link'],
  ['a definition no link uses', 'Paper notes\n\n[1]: https://example.com/paper', 'link'],
  ['a definition inside a list', '- Sources\n\n  [src]: https://example.com\n- more', 'link'],
  ['a footnote-like mark with no note line', 'A claim[^1] to check.', 'kept'],
  [
    'a footnote-like mark with a note line of words',
    'A claim[^1] to check.\n\n[^1]: From the 2023 report.',
    'kept',
  ],
  [
    'a footnote-like mark whose note line is one word',
    'A claim[^1] to check.\n\n[^1]: Wikipedia',
    'link',
  ],
  [
    'a footnote-like mark whose note line is an address',
    'A claim[^1].\n\n[^1]: https://example.com/report',
    'link',
  ],
  [
    'a link to a web page beside one to a heading',
    '[site](https://a.example) and [top](#top)',
    'link',
  ],
];

describe('typical notes through the editor', () => {
  it.each(NOTES)('%s', (_name, text, expected) => {
    if (typeof expected === 'string' && expected !== 'kept') {
      expectSourceOnly(text, expected);
      return;
    }
    const written = expectKept(text);
    if (typeof expected === 'object') expect(written).toBe(expected.written);
  });
});
