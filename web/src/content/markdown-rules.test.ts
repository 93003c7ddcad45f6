// The linear-time stand-ins for marked's rules match exactly what marked's own rules match, and a
// lexer using them gives marked's own tokens.
import fc from 'fast-check';
import { Lexer, Marked } from 'marked';
import { tests as commonMark } from 'commonmark-spec';
import { describe, expect, it } from 'vitest';
import {
  FromStart,
  InlineLink,
  LinearTimeTokenizer,
  SetextHeading,
  anchoredAtStart,
  linkLabelRule,
  setextParts,
  topAlternatives,
} from './markdown-rules';

const { block, inline } = Lexer.rules;
const gfmBlock = block.gfm as Record<string, RegExp>;
const breaksInline = inline.breaks as Record<string, RegExp>;

const asArray = (found: RegExpExecArray | null) => (found ? [...found] : null);

function setext(name: 'lheading' | 'lheadingAfterDef'): [RegExp, SetextHeading] {
  const rule = gfmBlock[name];
  const parts = setextParts(rule);
  if (!parts) throw new Error(`marked's ${name} rule is no longer of the form the stand-in reads`);
  return [rule, new SetextHeading(rule, parts)];
}

// Texts made of what the rules look at: line breaks, indents, underlines, block starts.
const ruleText = fc
  .array(
    fc.constantFrom(
      'a',
      'Title',
      ' ',
      '  ',
      '    ',
      '\t',
      '\n',
      '\n\n',
      '=',
      '===',
      '-',
      '---',
      '- ',
      '* ',
      '1. ',
      '#',
      '## ',
      '> ',
      '```',
      '~~~',
      '|',
      '| a | b |\n|---|---|',
      '<div>',
      '<!--',
      '[x]: /url',
      '[a](b)',
      '`',
      '_',
      '\\',
      '\r',
      '\u2028',
    ),
    { maxLength: 24 },
  )
  .map((pieces) => pieces.join(''));

describe('topAlternatives and anchoredAtStart', () => {
  it.each([
    [/^a|^b/, ['^a', '^b'], true],
    [/^(a|b)|^c/, ['^(a|b)', '^c'], true],
    [/^a[|]b/, ['^a[|]b'], true],
    [/^a\|b/, ['^a\\|b'], true],
    [/^a|b/, ['^a', 'b'], false],
    [/\^a/, ['\\^a'], false],
    [/(?:^a)/, ['(?:^a)'], false],
    [/^a/m, ['^a'], false],
    [/^a/g, ['^a'], false],
  ])('%s has the alternatives %j (anchored: %s)', (rule, alternatives, anchored) => {
    expect(topAlternatives(rule.source)).toEqual(alternatives);
    expect(anchoredAtStart(rule)).toBe(anchored);
  });
});

describe('FromStart', () => {
  const anchored = [...Object.entries(gfmBlock), ...Object.entries(breaksInline)].filter(
    ([, rule]) => anchoredAtStart(rule),
  );

  it('covers the block and inline rules a document meets most', () => {
    const names = anchored.map(([name]) => name);
    expect(names).toEqual(
      expect.arrayContaining(['hr', 'blockquote', 'html', 'table', 'def', 'link', 'text']),
    );
  });

  it('matches what each anchored rule matches, however often it is used', () => {
    const linear = anchored.map(([name, rule]) => [name, rule, new FromStart(rule)] as const);
    fc.assert(
      fc.property(ruleText, (text) => {
        for (const [name, rule, fromStart] of linear) {
          const expected = asArray(rule.exec(text));
          expect([name, asArray(fromStart.exec(text))]).toEqual([name, expected]);
          expect([name, fromStart.test(text)]).toEqual([name, expected !== null]);
        }
      }),
      { numRuns: 400 },
    );
  });
});

describe('SetextHeading', () => {
  const [rule, heading] = setext('lheading');
  const [afterDefRule, afterDef] = setext('lheadingAfterDef');

  it.each([
    ['Title\n===\nrest', ['Title\n===\n', 'Title', '===']],
    ['Two\nlines\n---', ['Two\nlines\n---', 'Two\nlines', '---']],
    ['Title\n   =  \n\n\nnext', ['Title\n   =  \n\n\n', 'Title', '=']],
    ['Title\n    ===', null],
    ['Title\n=== x', null],
    ['Title\n=-=', null],
    ['Title\n\n===', null],
    ['Title\n- item\n---', null],
    ['Title\n> quote\n---', null],
    ['Title\n```\n---', null],
    ['Title\n## h\n---', null],
    ['Title\n***\n---', null],
    ['Title\n<div>\n---', null],
    ['Title\n| a |\n---', ['Title\n| a |\n---', 'Title\n| a |', '---']],
    ['- item\n---', null],
    ['    code\n---', null],
    ['\nTitle\n---', ['\nTitle\n---', '\nTitle', '---']],
    ['Ti\u2028tle\n---', null],
    ['Title\r\n---', null],
    ['no underline at all', null],
    ['', null],
  ])('%j', (text, expected) => {
    expect(asArray(rule.exec(text))).toEqual(expected);
    expect(asArray(heading.exec(text))).toEqual(expected);
    expect(heading.test(text)).toBe(expected !== null);
    expect(asArray(afterDef.exec(text))).toEqual(asArray(afterDefRule.exec(text)));
  });

  it('matches what marked rule matches on any text', () => {
    fc.assert(
      fc.property(ruleText, (text) => {
        expect(asArray(heading.exec(text))).toEqual(asArray(rule.exec(text)));
        expect(asArray(afterDef.exec(text))).toEqual(asArray(afterDefRule.exec(text)));
      }),
      { numRuns: 3000 },
    );
  });
});

describe('InlineLink', () => {
  const rule = breaksInline.link;
  const label = linkLabelRule(rule);
  if (!label) throw new Error("marked's link rule is no longer of the form the stand-in reads");
  const link = new InlineLink(rule, label);

  it.each([
    ['[a](b)', ['[a](b)', 'a', 'b', undefined]],
    ['![alt](/img.png "Title") after', ['![alt](/img.png "Title")', 'alt', '/img.png', '"Title"']],
    ["[a](b 't')", ["[a](b 't')", 'a', 'b', "'t'"]],
    ['[a](b (t))', ['[a](b (t))', 'a', 'b', '(t)']],
    ['[a](b\n  "t"\n)', ['[a](b\n  "t"\n)', 'a', 'b', '"t"']],
    ['[a](<b c>)', ['[a](<b c>)', 'a', '<b c>', undefined]],
    ['[a]( )', ['[a]( )', 'a', '', undefined]],
    ['[a](b(c(d(e)f)g)h)', ['[a](b(c(d(e)f)g)h)', 'a', 'b(c(d(e)f)g)h', undefined]],
    ['[a](b(c(d(e(f)))))', null],
    ['[a](b c)', null],
    ['[a](b "t" x)', null],
    ['[a](b\n\n"t")', null],
    ['[a](<b\nc>)', null],
    ['[a [b] c](d\\) "e")', ['[a [b] c](d\\) "e")', 'a [b] c', 'd\\)', '"e"']],
    ['[`a](b` c](d)', ['[`a](b` c](d)', '`a](b` c', 'd', undefined]],
    ['[a] (b)', null],
  ])('%j', (text, expected) => {
    expect([...(rule.exec(text) ?? ['none'])]).toEqual(expected ?? ['none']);
    expect([...(link.exec(text) ?? ['none'])]).toEqual(expected ?? ['none']);
  });

  it('matches what marked link rule matches on any text', () => {
    const piece = fc.constantFrom(
      '[',
      ']',
      '(',
      ')',
      '<',
      '>',
      '"',
      "'",
      '\\',
      '`',
      '``',
      ' ',
      '\t',
      '\n',
      '!',
      'a',
      'http://x.y/z',
      '\u0001',
      '\r',
      '\u2028',
      '](',
      ')(',
      '\\(',
      '\\)',
    );
    const text = fc
      .tuple(fc.constantFrom('[', '![', '[a](', '[`'), fc.array(piece, { maxLength: 20 }))
      .map(([start, pieces]) => start + pieces.join(''));
    fc.assert(
      fc.property(text, (sample) => {
        expect(asArray(link.exec(sample))).toEqual(asArray(rule.exec(sample)));
      }),
      { numRuns: 5000 },
    );
  });
});

describe('LinearTimeTokenizer', () => {
  const stock = new Marked({ gfm: true, breaks: true });
  const linear = new Marked({ gfm: true, breaks: true });
  linear.setOptions({ tokenizer: new LinearTimeTokenizer() });

  it('gives marked tokens for every CommonMark example', () => {
    for (const example of commonMark) {
      expect([example.number, linear.lexer(example.markdown)]).toEqual([
        example.number,
        stock.lexer(example.markdown),
      ]);
    }
  });

  it('gives marked tokens for texts of the rules pieces', () => {
    fc.assert(
      fc.property(ruleText, ruleText, (a, b) => {
        const text = `${a}\n\n${b}`;
        expect(linear.lexer(text)).toEqual(stock.lexer(text));
      }),
      { numRuns: 500 },
    );
  });
});
