// The colour the page is drawn on, light or dark: declared in its `theme-color` meta once the frame
// has drawn (the window then takes its own stand-in title bar away and paints the next page's
// start in it), and given to the document's root, whose background the web engine keeps painting
// in the window while no page draws (the page process ended, the next page not drawn yet).
export const LIGHT_THEME_COLOR = '#ffffff';
export const DARK_THEME_COLOR = '#111827';

/** Declares the light or the dark background of the frame's chrome. */
export function declareThemeColor(dark: boolean, doc: Document = document): void {
  let meta = doc.head.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
  if (!meta) {
    meta = doc.createElement('meta');
    meta.name = 'theme-color';
    doc.head.append(meta);
  }
  const color = dark ? DARK_THEME_COLOR : LIGHT_THEME_COLOR;
  if (meta.content !== color) meta.content = color;
  // The frame covers the whole window, so the root's own background shows nowhere else.
  doc.documentElement.style.backgroundColor = color;
}

/** Where the page keeps whether the workspace it last showed was dark. */
export const DARK_STORAGE_KEY = 'talvor_dark_theme_v1';

/** Whether the workspace last shown was dark: the start screen of the next load is drawn so. */
export function readRememberedDark(): boolean {
  try {
    return window.localStorage.getItem(DARK_STORAGE_KEY) === 'dark';
  } catch {
    return false;
  }
}

/** Keeps what is shown now for the next start; blocked or full storage only loses the memory. */
export function rememberDark(dark: boolean): void {
  try {
    window.localStorage.setItem(DARK_STORAGE_KEY, dark ? 'dark' : 'light');
  } catch {
    // The next start is drawn light until its workspace is read.
  }
}

/** Paints the document's root as the workspace last shown was, before the page draws anything. */
export function paintRootAsRemembered(doc: Document = document): void {
  doc.documentElement.style.backgroundColor = readRememberedDark()
    ? DARK_THEME_COLOR
    : LIGHT_THEME_COLOR;
}
