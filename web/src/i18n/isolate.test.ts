// Direction isolation of user text set inside longer texts.
import { describe, expect, it } from 'vitest';
import { isolate, joinIsolated } from './isolate';

const OVERRIDE = '\u202E';

describe('direction isolation', () => {
  it.each([
    ['no text', [], ''],
    ['one text, with nothing beside it', [`${OVERRIDE}abc`], `${OVERRIDE}abc`],
    [
      'an override left open before the separator and the next text',
      [`${OVERRIDE}abc`, 'Call Ann'],
      `\u2068${OVERRIDE}abc\u2069 · \u2068Call Ann\u2069`,
    ],
  ])('joins %s', (_what, texts, joined) => {
    expect(joinIsolated(texts, ' · ')).toBe(joined);
  });

  it('closes an override inside the text it came with', () => {
    expect(`Delete "${isolate(`${OVERRIDE}x`)}"?`).toBe(`Delete "\u2068${OVERRIDE}x\u2069"?`);
  });
});
