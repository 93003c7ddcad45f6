// @vitest-environment happy-dom
// The meaning check on its own: it must see what a person wrote even where the page shows
// nothing of it, whatever the source-only rules already catch.
import { describe, expect, it, vi } from 'vitest';
import { keepsMeaning } from './markdown-meaning';

// See markdown.test.ts: the simulated DOM cannot run the sanitiser.
vi.mock('dompurify', () => ({ default: { sanitize: (html: string) => html } }));

const NOTE_IMAGE = '/api/note-images/0190a5b2-7c3d-7e4f-8a9b-0123456789ab';
const OTHER_NOTE_IMAGE = '/api/note-images/0190a5b2-7c3d-7e4f-8a9b-0123456789ac';

describe('keepsMeaning', () => {
  it.each([
    ['a checkbox dropped', '- [ ] eggs', '- eggs'],
    ['a checkbox ticked', '- [ ] eggs', '- [x] eggs'],
    ['a checkbox in a loose list dropped', '- [x] eggs\n\n- milk', '- eggs\n\n- milk'],
    ['an anchor target dropped', 'See [the intro](#intro) first.', 'See the intro first.'],
    ['a relative target dropped', 'Plan in [notes](./docs/notes.md).', 'Plan in notes.'],
    ['a file target changed', '[f](file:///a.pdf)', '[f](file:///b.pdf)'],
    ['a phone target dropped', 'Call [me](tel:+4412345).', 'Call me.'],
    ['a hidden link title changed', '[a](a.md "one")', '[a](a.md "two")'],
    [
      'an unused definition dropped',
      'Paper notes\n\n[1]: https://example.com/paper',
      'Paper notes',
    ],
    ['a definition written inline', '[a][1]\n\n[1]: https://x.example', '[a](https://x.example)'],
    [
      'a definition relabelled',
      '[a][1]\n\n[1]: https://x.example',
      '[a][2]\n\n[2]: https://x.example',
    ],
    [
      'an outside image address changed',
      '![cat](https://a.example/cat.png)',
      '![cat](https://a.example/dog.png)',
    ],
    ['an outside image dropped to its text', '![cat](https://a.example/cat.png)', 'cat'],
    ['a note image replaced', `![c](${NOTE_IMAGE})`, `![c](${OTHER_NOTE_IMAGE})`],
    ['a note image title dropped', `![c](${NOTE_IMAGE} "t")`, `![c](${NOTE_IMAGE})`],
    ['a code block info text cut', '```js title="a.js"\nx\n```', '```js\nx\n```'],
    ['a list of years renumbered', '2024. good\n1999. bad', '2024. good\n2025. bad'],
  ])('sees %s', (_, original, written) => {
    expect(keepsMeaning(original, written)).toBe(false);
  });

  it.each([
    ['bullets respelled', '* a\n* b', '- a\n- b'],
    ['emphasis respelled', '__strong__ and _em_', '**strong** and *em*'],
    ['a list numbered with its first number', '1. a\n1. b', '1. a\n2. b'],
    ['a checkbox spelled in capitals', '- [X] done', '- [x] done'],
    [
      'a web address made a link',
      'Go to www.example.com now',
      'Go to [www.example.com](http://www.example.com) now',
    ],
    ['spaces the page ignores', 'a  b   \n\n\n c', 'a b\n\nc'],
  ])('lets pass %s', (_, original, written) => {
    expect(keepsMeaning(original, written)).toBe(true);
  });
});
