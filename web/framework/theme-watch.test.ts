// The theme watch: the desktop side hears the page's colour once at first and once per change.
import { afterEach, describe, expect, it } from 'vitest';

import script from './theme-watch.js?raw';
import { WebKitPageModel } from '../tests/support/webkit-page-model';

const engines: WebKitPageModel[] = [];
afterEach(() => engines.splice(0).forEach((engine) => engine.close()));

describe('the theme watch', () => {
  it('tells the colour of the theme-color meta at first and each time it changes', async () => {
    const told: string[] = [];
    const page = new WebKitPageModel();
    engines.push(page);
    const meta = page.document.createElement('meta');
    meta.name = 'theme-color';
    meta.content = '#ffffff';
    page.document.head.append(meta);
    Object.assign(page.window, {
      webkit: { messageHandlers: { talvorTheme: { postMessage: (c: string) => told.push(c) } } },
    });
    page.window.eval(script);
    expect(told).toEqual(['#ffffff']);

    const settled = () => new Promise((resolve) => page.window.setTimeout(resolve, 0));
    meta.content = '#111827';
    await settled();
    meta.content = '#111827';
    await settled();
    expect(told).toEqual(['#ffffff', '#111827']);
  });
});
