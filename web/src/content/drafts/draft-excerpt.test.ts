// What an offer shows of a draft's text: whole when short, cut at a word when long, and where two
// long texts begin alike, the words where they part; never half a character.
import { describe, expect, it } from 'vitest';
import { EXCERPT_LENGTH, TITLE_LENGTH, draftExcerpt, shortText } from './draft-excerpt';

const SHARED =
  'Minutes of the budget meeting: the board agreed the figures for the spring, the summer, the autumn and the winter, and then asked for';
const MORE = `${SHARED} a second quote for the new roof`;
const OTHER = `${SHARED} a plan for hiring two people`;
const HALF_PAIR = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

describe('draftExcerpt', () => {
  it('shows a short text whole, each run of white space as one space', () => {
    expect(draftExcerpt('  Buy\n\nmilk \t now ')).toBe('Buy milk now');
    expect(draftExcerpt(' \n ')).toBe('');
  });

  it('cuts a long text at the end of a word, with an ellipsis', () => {
    const shown = draftExcerpt(MORE);
    expect(shown.endsWith('…')).toBe(true);
    expect(shown.length).toBeLessThanOrEqual(EXCERPT_LENGTH + 1);
    const words = shown.slice(0, -1);
    expect(MORE.startsWith(words)).toBe(true);
    expect(MORE.charAt(words.length)).toBe(' ');
  });

  it.each([
    [
      'one text, beside another that begins alike',
      MORE,
      [OTHER, ''],
      'a second quote for the new roof',
    ],
    ['the other text, beside the first', OTHER, [MORE], 'a plan for hiring two people'],
    [
      'a text another goes on from: up to its end, no ellipsis',
      SHARED,
      [MORE],
      'and then asked for',
    ],
  ])('shows its start and the words where it parts: %s', (_case, text, others, words) => {
    const shown = draftExcerpt(text, others);
    expect(shown.startsWith('Minutes of the budget…')).toBe(true);
    expect(shown).toContain(words);
    expect(shown.endsWith('…')).toBe(false);
    expect(shown.length).toBeLessThanOrEqual(EXCERPT_LENGTH + 3);
  });

  it('never shows half of a character outside the basic plane', () => {
    const bank = '🏦'.repeat(200);
    for (const shown of [draftExcerpt(bank), draftExcerpt(bank, [`${'🏦'.repeat(150)}x`])]) {
      expect(shown).not.toMatch(HALF_PAIR);
      expect(shown).toContain('…');
    }
  });

  it('cuts a long title at a word', () => {
    const title = 'A title that goes on and on, well past what one line of an offer can hold';
    const shown = shortText(title);
    expect(shown.length).toBeLessThanOrEqual(TITLE_LENGTH + 1);
    expect(shown).toBe('A title that goes on and on, well past what one line of an…');
  });
});
