// @vitest-environment happy-dom
// The renderer's safe subset, the excerpt and the note-image addresses.
import DOMPurify from 'dompurify';
import { tests as commonMark } from 'commonmark-spec';
import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import {
  hasSourceOnlyMarkdown,
  markdownExcerpt,
  noteImageId,
  renderMarkdown,
  sourceOnlyCause,
} from './markdown';

// The simulated DOM loses the first element under the sanitiser, so these tests pass the HTML
// through unchanged: what they check is that the renderer's own rules already keep it safe.
// The sanitiser itself runs in the real web engine.
vi.mock('dompurify', () => ({ default: { sanitize: vi.fn((html: string) => html) } }));

const NOTE_ID = '0190a5b2-7c3d-7e4f-8a9b-0123456789ab';
const NOTE_IMAGE = `/api/note-images/${NOTE_ID}`;

function dom(markdown: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = renderMarkdown(markdown);
  return root;
}

describe('renderMarkdown', () => {
  it('shows any HTML but a line break as text', () => {
    const root = dom('a <script>alert(1)</script> b<br/>c <BR > d\n\n<img src=x onerror=alert(1)>');
    expect(root.querySelector('script, img')).toBeNull();
    expect(root.querySelectorAll('br')).toHaveLength(2);
    expect(root.textContent).toContain('<script>alert(1)</script>');
    expect(root.textContent).toContain('<img src=x onerror=alert(1)>');
  });

  it.each([
    ['[x](javascript:alert(1))'],
    ['[x](JAVASCRIPT:alert(1))'],
    ['[x](data:text/html;base64,PHNjcmlwdD4=)'],
    ['[x](/relative/path)'],
    ['[x](vbscript:msgbox)'],
    ['<javascript:alert(1)>'],
  ])('renders %s as text only', (markdown) => {
    const root = dom(markdown);
    expect(root.querySelector('a')).toBeNull();
  });

  it.each([
    ['[site](https://example.com)', 'https://example.com'],
    ['[site](HTTP://example.com)', 'HTTP://example.com'],
    ['[mail](mailto:me@example.com)', 'mailto:me@example.com'],
    ['<me@example.com>', 'mailto:me@example.com'],
  ])('makes %s a link that opens in a new window', (markdown, href) => {
    const link = dom(markdown).querySelector('a')!;
    expect(link.getAttribute('href')).toBe(href);
    expect(link.getAttribute('target')).toBe('_blank');
    expect(link.getAttribute('rel')).toBe('noreferrer noopener');
  });

  it('cannot break out of attributes through a link title, an alt text or a table cell', () => {
    const root = dom(
      [
        `[x](https://example.com "a\\" onmouseover=\\"alert(1)") ![q" onerror="alert(1)](${NOTE_IMAGE})`,
        '',
        `| "><img src=x onerror=alert(1)> | b' onfocus='alert(1) |`,
        '|---|:-:|',
        '| 1 | 2 |',
      ].join('\n'),
    );
    const link = root.querySelector('a')!;
    expect(link.getAttribute('title')).toBe('a" onmouseover="alert(1)');
    expect(link.getAttribute('onmouseover')).toBeNull();
    const image = root.querySelector('img')!;
    expect(image.getAttribute('alt')).toBe('q" onerror="alert(1)');
    expect(image.getAttribute('onerror')).toBeNull();
    const region = root.querySelector('.markdown-table-scroll')!;
    expect(region.getAttribute('aria-label')).toBe(
      `"><img src=x onerror=alert(1)> / b' onfocus='alert(1)`,
    );
    expect(region.querySelectorAll('img')).toHaveLength(0);
    expect(
      [...root.querySelectorAll('*')].some((el) =>
        [...el.attributes].some((a) => a.name.startsWith('on')),
      ),
    ).toBe(false);
  });

  it('keeps note images and shows any other image as its alt text', () => {
    const root = dom(
      `![kept](${NOTE_IMAGE}) ![outside](https://img.example.com/a.png) ![data](data:image/png;base64,AAAA) ![near](/api/note-images/${NOTE_ID}/x)`,
    );
    const images = root.querySelectorAll('img');
    expect(images).toHaveLength(1);
    expect(images[0].getAttribute('src')).toBe(NOTE_IMAGE);
    expect(images[0].dataset.noteImage).toBe(NOTE_ID);
    expect(images[0].getAttribute('loading')).toBe('lazy');
    expect(images[0].getAttribute('decoding')).toBe('async');
    expect(root.textContent).toContain('outside');
    expect(root.textContent).toContain('data');
  });

  it('writes tables with a labelled scroll region, column headers and alignment classes', () => {
    const root = dom(
      '| Name | Qty | Note |\n|:--|:-:|--:|\n| a | 1 | x |\n\n| | |\n|-|-|\n| 1 | 2 |',
    );
    const [first, second] = root.querySelectorAll<HTMLElement>('.markdown-table-scroll');
    expect(first.getAttribute('role')).toBe('region');
    expect(first.getAttribute('tabindex')).toBe('0');
    expect(first.getAttribute('aria-label')).toBe('Name / Qty / Note');
    expect(
      [...first.querySelectorAll('th')].map((th) => [th.getAttribute('scope'), th.className]),
    ).toEqual([
      ['col', 'markdown-align-left'],
      ['col', 'markdown-align-center'],
      ['col', 'markdown-align-right'],
    ]);
    expect(first.querySelector('td')?.className).toBe('markdown-align-left');
    expect(second.getAttribute('aria-label')).toBe('Table');
    expect(second.querySelector('th')?.className).toBe('markdown-align-left');
  });

  it('escapes code and names its language', () => {
    const root = dom('```ts-node extra\nconst a = "<b>";\n```\n\n```\nplain\n```');
    const [typed, plain] = root.querySelectorAll('pre > code');
    expect(typed.className).toBe('language-ts-node');
    expect(typed.textContent).toBe('const a = "<b>";');
    expect(plain.className).toBe('');
  });

  it('writes lists without line breaks between tags and single line breaks as <br>', () => {
    expect(renderMarkdown('- a\n- b')).toBe('<ul><li>a</li><li>b</li></ul>');
    expect(dom('one\ntwo').querySelector('p')?.innerHTML).toBe('one<br>two');
  });

  it.each([
    ['1. a\n2. b', undefined],
    ['7. a', undefined],
    ['10. a', '2'],
    ['2024. A good year\n2025. Another', '4'],
    ['123456789. a', '9'],
  ])('says how long the first number of %j is, for the room its numbers take', (text, digits) => {
    const list = dom(text).querySelector('ol');
    expect(list?.dataset.digits).toBe(digits);
    expect(dom(`- ${text}`).querySelector('ol')?.dataset.digits).toBe(digits);
  });
});

describe('sanitiser', () => {
  it('gets every rendered text, with link targets allowed', () => {
    renderMarkdown('[a](https://example.com)');
    expect(DOMPurify.sanitize).toHaveBeenLastCalledWith(
      expect.stringContaining('target="_blank"'),
      expect.objectContaining({ ADD_ATTR: ['target'] }),
    );
  });
});

describe('markdownExcerpt', () => {
  it('cuts by code points and marks the cut', () => {
    const long = 'a'.repeat(300);
    const excerpt = markdownExcerpt(long, 240);
    expect(excerpt).toHaveLength(240);
    expect(excerpt).toBe(`${'a'.repeat(237)}...`);
    const emoji = '😀'.repeat(10);
    expect(markdownExcerpt(emoji, 5)).toBe('😀😀...');
    expect(markdownExcerpt(emoji, 10)).toBe(emoji);
  });

  it('joins the plain text of the blocks', () => {
    const text = [
      '# Title',
      '',
      'Some **bold** and _it_ with [a link](https://x.example) &amp; ~~gone~~ <br> <b>raw</b>',
      '',
      '- one',
      '- two',
      '',
      '> quoted',
      '',
      '| H1 | H2 |',
      '|---|---|',
      '| c1 | c2 |',
      '',
      `![alt text](${NOTE_IMAGE})`,
      '',
      '---',
    ].join('\n');
    expect(markdownExcerpt(text)).toBe(
      'Title Some bold and it with a link & gone <b>raw</b> one two quoted H1 H2 c1 c2 alt text',
    );
  });
});

describe('markdownExcerpt of a long text', () => {
  // A link definition at the end makes the excerpt read the whole text.
  const definition = '\n\n[excerpt-reference-label]: https://example.com';

  it('reads as much of the text as it shows, and says the same as reading all of it', () => {
    const examples = commonMark.map((example) => example.markdown);
    fc.assert(
      fc.property(
        fc.array(fc.constantFrom(...examples), { minLength: 40, maxLength: 160 }),
        fc.integer({ min: 20, max: 400 }),
        (pieces, max) => {
          const text = pieces.join('\n\n');
          expect(markdownExcerpt(text, max)).toBe(markdownExcerpt(text + definition, max));
        },
      ),
      { numRuns: 150 },
    );
  });

  it('reads on past a start that shows too little', () => {
    const text = `${'![](a.png)\n\n---\n\n'.repeat(400)}Shown words.\n\n${'more '.repeat(100)}`;
    expect(markdownExcerpt(text, 20)).toBe('Shown words. more...');
    const defined = `${'[x]: /a\n\n'.repeat(600)}Shown [x] after definitions.`;
    expect(markdownExcerpt(defined, 240)).toBe('Shown x after definitions.');
    const later = `See [the guide] first.\n\n${'Filler words here. '.repeat(300)}\n\n[the guide]: /guide`;
    expect(markdownExcerpt(later, 30)).toBe('See the guide first. Filler...');
  });
});

describe('note image addresses', () => {
  it.each([
    [NOTE_IMAGE, NOTE_ID],
    [
      NOTE_IMAGE.toUpperCase().replace('/API/NOTE-IMAGES/', '/api/note-images/'),
      NOTE_ID.toUpperCase(),
    ],
    [`${NOTE_IMAGE}?x=1`, null],
    [`https://host${NOTE_IMAGE}`, null],
    ['/api/note-images/0190a5b2-7c3d-4e4f-8a9b-0123456789ab', null],
    ['/api/note-images/0190a5b2-7c3d-7e4f-ca9b-0123456789ab', null],
  ])('%s', (address, id) => {
    expect(noteImageId(address)).toBe(id);
  });

  it.each([
    ['a note image', `text ![a](${NOTE_IMAGE})`, null],
    ['an outside image', '![a](https://img.example.com/a.png)', 'image'],
    ['a task item', '- [ ] buy milk', 'task'],
    ['a done task item in a quote', '> - [x] done', 'task'],
    ['a plain item', '- plain item', null],
    [
      'a web, a mail and a bare link',
      '[a](https://x.example) [b](mailto:b@x.example) www.x.example',
      null,
    ],
    ['a link to a heading', 'See [the intro](#intro) first.', 'link'],
    ['a link to a relative path', 'Plan in [notes](./docs/notes.md).', 'link'],
    ['a link to a file', 'Open [the file](file:///home/me/plan.pdf) later.', 'link'],
    ['a link to a phone number', 'Call [me](tel:+4412345).', 'link'],
    ['a web link without an address', '[home](https:)', 'link'],
    ['a link in a table cell', '| a |\n| - |\n| [b](b.md) |', 'link'],
    ['a used definition', '[a][1]\n\n[1]: https://x.example', 'link'],
    ['an unused definition', 'Paper notes\n\n[1]: https://example.com/paper', 'link'],
    ['a footnote-like mark alone', 'A claim[^1].', null],
    [
      'a footnote-like mark with a note line',
      'A claim[^1].\n\n[^1]: Seen in the 2023 report.',
      null,
    ],
    ['a footnote-like definition', 'A claim[^1].\n\n[^1]: https://x.example', 'link'],
    ['a link in a note image description', `![a [b](https://x.example)](${NOTE_IMAGE})`, 'link'],
    ['a note image title', `![a](${NOTE_IMAGE} "t")`, 'detail'],
    ['code with a language', '```ts\nx\n```', null],
    ['code with more after its language', '```ts {1}\nx\n```', 'detail'],
    ['a list of years', '2024. good\n1999. bad', 'detail'],
    ['a list numbered on from 0', '0. a\n1. b', null],
    ['a list numbered with its first number', '7. a\n7. b\n7. c', null],
    ['code ending in a space at the end of a paragraph', 'Type `git `', null],
    ['such code before a line break', 'Type `git `\nthen', null],
    ['such code inside emphasis', 'Type *`git `*', null],
    ['such code ending a heading', '# Run `make `', null],
    ['such code ending a list item', '- run `make `\n- b', null],
    ['such code ending a table cell', '| a |\n| - |\n| `b ` |', null],
    ['a code block of a line break and two spaces', '```\n\n  \n```', null],
    ['code ending in a space inside a line', 'Type `git ` then', null],
    ['code ending in a non-breaking space', 'Type `git\u00a0`', null],
    ['code with spaces inside', 'Type `a  b`', null],
    ['a code block with blank lines and code', '```\n\n  x\n```', null],
    ['a relative link after a task item', '- [ ] read\n\n[notes](notes.md)', 'task'],
    ['a task item after a relative link', '[notes](notes.md)\n\n- [ ] read', 'link'],
  ])('names why only the source may change %s', (_, text, cause) => {
    expect(sourceOnlyCause(text)).toBe(cause);
    expect(hasSourceOnlyMarkdown(text)).toBe(cause !== null);
  });
});

describe('a text read again', () => {
  // The last texts read keep their tokens and HTML for the next reader of the same text.
  const forget = () => ['a', 'b', 'c', 'd'].forEach((other) => renderMarkdown(other));

  it('reads the same whatever read it before', () => {
    for (const { number, markdown } of commonMark) {
      forget();
      const fresh = [
        renderMarkdown(markdown),
        markdownExcerpt(markdown),
        hasSourceOnlyMarkdown(markdown),
      ];
      forget();
      const afterChecks = [hasSourceOnlyMarkdown(markdown), markdownExcerpt(markdown)];
      const again = [renderMarkdown(markdown), ...afterChecks.reverse()];
      expect([number, again]).toEqual([number, fresh]);
      expect([number, renderMarkdown(markdown)]).toEqual([number, fresh[0]]);
    }
  });
});
