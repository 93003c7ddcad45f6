// The accent colour table and its light and dark mapping.
import { describe, expect, it } from 'vitest';
import { ACCENT_COLORS, ACCENT_PALETTE, accentVariables } from './accent-colors';

describe('accentVariables', () => {
  it('lists the six colours in order', () => {
    expect(ACCENT_COLORS).toEqual(['indigo', 'blue', 'teal', 'green', 'rose', 'violet']);
  });

  it.each(ACCENT_COLORS)('maps %s to its shades in both themes', (color) => {
    const s = ACCENT_PALETTE[color];
    expect(accentVariables(color, false)).toEqual({
      '--primary': s.main,
      '--primary-hover': s.hover,
      '--primary-soft': s.light,
      '--focus-ring': s.main,
      '--on-primary': '#fff',
      '--focus': s.main,
      '--selected': s.light,
      '--selected-text': s.hover,
    });
    expect(accentVariables(color, true)).toEqual({
      '--primary': s.main,
      '--primary-hover': s.hover,
      '--primary-soft': s.dark,
      '--focus-ring': s.bright,
      '--on-primary': '#fff',
      '--focus': s.bright,
      '--selected': s.dark,
      '--selected-text': s.bright,
    });
  });

  it('reads a missing or unknown colour as indigo', () => {
    expect(accentVariables(undefined, false)['--primary']).toBe('#4f46e5');
    expect(accentVariables(null, true)['--focus']).toBe('#c7d2fe');
    expect(accentVariables('orange' as never, false)['--primary-hover']).toBe('#4338ca');
  });

  it('keeps the rose shades of the table', () => {
    expect(ACCENT_PALETTE.rose).toEqual({
      main: '#be123c',
      hover: '#9f1239',
      light: '#fff1f2',
      dark: '#881337',
      bright: '#fecdd3',
    });
  });
});
