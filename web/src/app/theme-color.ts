// The colour the page is drawn on, declared in its `theme-color` meta: the window paints what
// shows while no page draws (the page process ended, the next page not drawn yet) in it.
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
}
