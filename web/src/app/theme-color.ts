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
