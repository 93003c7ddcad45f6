// Tells the desktop side the colour the page is drawn on, from the page's `theme-color` meta, at
// first and whenever it changes: a script the desktop side adds to every view, in a script world
// of its own, before the page loads (framework/gtk/theme_watch.hpp says why).
(() => {
  let told = '';
  const tell = () => {
    const color = document.querySelector('meta[name="theme-color"]')?.content ?? '';
    if (!color || color === told) return;
    told = color;
    globalThis.webkit?.messageHandlers?.talvorTheme?.postMessage(color);
  };
  const watch = () => {
    tell();
    new MutationObserver(tell).observe(document.head, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['content'],
    });
  };
  if (document.head) watch();
  else document.addEventListener('DOMContentLoaded', watch, { once: true });
})();
