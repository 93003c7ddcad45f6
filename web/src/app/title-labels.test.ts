// @vitest-environment happy-dom
// Titles become accessible names or descriptions and never stay as native tooltips.
import { afterEach, describe, expect, it } from 'vitest';
import { applyTitleLabels } from './title-labels';

afterEach(() => {
  document.body.innerHTML = '';
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('applyTitleLabels', () => {
  it('names unnamed controls, describes the rest, and removes every title', () => {
    document.body.innerHTML = `
      <div id="root" title="Root">
        <button id="icon" title="Minimize"><svg></svg></button>
        <a id="link" href="#x" title="Open"></a>
        <button id="text" title="More about it">Save</button>
        <button id="named" aria-label="Own name" title="Tip"></button>
        <span id="plain" title="Plain"></span>
        <span id="empty" title=" "></span>
        <div class="page-header"><button id="header" title="Filter"></button></div>
      </div>`;
    const stop = applyTitleLabels(document.getElementById('root')!);
    const el = (id: string) => document.getElementById(id)!;
    expect(el('icon').getAttribute('aria-label')).toBe('Minimize');
    expect(el('link').getAttribute('aria-label')).toBe('Open');
    expect(el('text').getAttribute('aria-label')).toBeNull();
    expect(el('text').getAttribute('aria-description')).toBe('More about it');
    expect(el('named').getAttribute('aria-label')).toBe('Own name');
    expect(el('named').getAttribute('aria-description')).toBe('Tip');
    expect(el('plain').getAttribute('aria-description')).toBe('Plain');
    expect(el('empty').hasAttribute('aria-description')).toBe(false);
    expect(el('header').getAttribute('data-tooltip')).toBe('Filter');
    expect(document.querySelectorAll('[title]')).toHaveLength(0);
    stop();
  });

  it('follows added elements and later title changes of a label it set', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    const root = document.getElementById('root')!;
    const stop = applyTitleLabels(root);
    const button = document.createElement('button');
    button.setAttribute('title', 'Maximize');
    root.append(button);
    await flush();
    expect(button.getAttribute('aria-label')).toBe('Maximize');
    button.setAttribute('title', 'Restore');
    await flush();
    expect(button.getAttribute('aria-label')).toBe('Restore');
    expect(button.hasAttribute('title')).toBe(false);
    stop();
  });
});
