// The six accent colours of an account and the style variables each sets in the light and dark theme.
export const ACCENT_COLORS = ['indigo', 'blue', 'teal', 'green', 'rose', 'violet'] as const;

export type AccentColor = (typeof ACCENT_COLORS)[number];

export interface AccentShades {
  main: string;
  hover: string;
  light: string;
  dark: string;
  bright: string;
}

export const ACCENT_PALETTE: Readonly<Record<AccentColor, AccentShades>> = {
  indigo: {
    main: '#4f46e5',
    hover: '#4338ca',
    light: '#eef2ff',
    dark: '#312e81',
    bright: '#c7d2fe',
  },
  blue: { main: '#2563eb', hover: '#1d4ed8', light: '#eff6ff', dark: '#1e3a8a', bright: '#bfdbfe' },
  teal: { main: '#0f766e', hover: '#115e59', light: '#f0fdfa', dark: '#134e4a', bright: '#99f6e4' },
  green: {
    main: '#15803d',
    hover: '#166534',
    light: '#f0fdf4',
    dark: '#14532d',
    bright: '#bbf7d0',
  },
  rose: { main: '#be123c', hover: '#9f1239', light: '#fff1f2', dark: '#881337', bright: '#fecdd3' },
  violet: {
    main: '#7c3aed',
    hover: '#6d28d9',
    light: '#f5f3ff',
    dark: '#4c1d95',
    bright: '#ddd6fe',
  },
};

export type AccentVariables = Record<
  | '--primary'
  | '--primary-hover'
  | '--primary-soft'
  | '--focus-ring'
  | '--on-primary'
  | '--focus'
  | '--selected'
  | '--selected-text',
  string
>;

function isAccentColor(value: unknown): value is AccentColor {
  return typeof value === 'string' && (ACCENT_COLORS as readonly string[]).includes(value);
}

/** The eight variables that the frame and the shell set inline; an unknown colour reads as indigo. */
export function accentVariables(
  color: AccentColor | null | undefined,
  dark: boolean,
): AccentVariables {
  const shades = ACCENT_PALETTE[isAccentColor(color) ? color : 'indigo'];
  return {
    '--primary': shades.main,
    '--primary-hover': shades.hover,
    '--primary-soft': dark ? shades.dark : shades.light,
    '--focus-ring': dark ? shades.bright : shades.main,
    '--on-primary': '#fff',
    '--focus': dark ? shades.bright : shades.main,
    '--selected': dark ? shades.dark : shades.light,
    '--selected-text': dark ? shades.bright : shades.hover,
  };
}
