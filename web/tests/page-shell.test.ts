// The built page: shell, module preloads, fonts and the theme palette.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

let outDir = '';
let html = '';
const read = (path: string) => readFileSync(join(outDir, path), 'utf8');

beforeAll(async () => {
  // What the release build gets: the end-to-end build's switch for its test page is off.
  delete process.env.TALVOR_WEB_HARNESS;
  outDir = mkdtempSync(join(tmpdir(), 'talvor-web-'));
  await build({
    root: join(import.meta.dirname, '..'),
    logLevel: 'silent',
    build: { outDir, emptyOutDir: true },
  });
  html = read('index.html');
}, 60_000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

function attr(tag: string, name: string): string | undefined {
  return new RegExp(`\\s${name}="([^"]*)"`).exec(tag)?.[1];
}

function staticImports(file: string): string[] {
  const code = read(file);
  const found = new Set<string>();
  // Static imports and re-exports only; import("…") calls are on-demand loads.
  for (const match of code.matchAll(
    /(?:^|[;}\s])(?:import|export)\s*(?:[^'"()]*?from\s*)?["']\.\/([^"']+)["']/g,
  )) {
    found.add(`/assets/${match[1]}`);
  }
  return [...found];
}

describe('page shell', () => {
  it('has the head and body the window expects, with no inline script', () => {
    expect(html).toMatch(/^<!doctype html>\s*<html lang="en">/i);
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('content="width=device-width,initial-scale=1"');
    expect(html).toContain('<link rel="icon" href="data:," />');
    expect(html).toContain('<title>Talvor</title>');
    const scripts = [...html.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)];
    expect(scripts).toHaveLength(1);
    const [tag, body] = [scripts[0][0], scripts[0][1]];
    expect(body.trim()).toBe('');
    expect(attr(tag, 'type')).toBe('module');
    expect(tag).toMatch(/\scrossorigin[\s>]/);
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
  });

  it('preloads exactly the chunks the main module needs at start', () => {
    const main = attr(/<script\b[^>]*>/.exec(html)![0], 'src')!;
    const needed = new Set<string>();
    const visit = (path: string) => {
      for (const dep of staticImports(path.slice(1))) {
        if (!needed.has(dep)) {
          needed.add(dep);
          visit(dep);
        }
      }
    };
    visit(main);
    const preloads = [...html.matchAll(/<link rel="modulepreload"[^>]*>/g)].map((m) => {
      expect(m[0]).toMatch(/\scrossorigin[\s>]/);
      return attr(m[0], 'href')!;
    });
    expect(new Set(preloads)).toEqual(needed);
    // The screens' own chunks load on demand (a shared piece such as the manager's context may
    // be split out of the main module; the manager itself is not).
    for (const lazy of [
      'markdown-editor',
      'entity-manager',
      'driver',
      'tasks-screen',
      'quick-assistant',
    ]) {
      const chunk = new RegExp(`/${lazy}-[\\w-]{8}\\.js$`);
      expect(preloads.some((href) => chunk.test(href))).toBe(false);
    }
  });

  it('links the workspace-extras sheet first and the main sheet last', () => {
    const sheets = [...html.matchAll(/<link rel="stylesheet"[^>]*>/g)].map((m) =>
      attr(m[0], 'href'),
    );
    expect(sheets.length).toBeGreaterThanOrEqual(2);
    expect(sheets[0]).toMatch(/^\/assets\/workspace-extras-[\w-]{8}\.css$/);
    expect(sheets.at(-1)).toMatch(/^\/assets\/index-[\w-]{8}\.css$/);
    // Any sheet between them belongs to a chunk the page loads at start.
    const preloaded = [...html.matchAll(/<link rel="modulepreload"[^>]*>/g)].map((m) =>
      attr(m[0], 'href')!.replace(/-[\w-]{8}\.js$/, ''),
    );
    for (const sheet of sheets.slice(1, -1)) {
      expect(preloaded).toContain(sheet!.replace(/-[\w-]{8}\.css$/, ''));
    }
  });

  it('carries no test page or fixture code', () => {
    expect(readdirSync(outDir).filter((name) => name.endsWith('.html'))).toEqual(['index.html']);
    for (const name of readdirSync(join(outDir, 'assets'))) {
      expect(name).not.toMatch(/harness|fixture/);
      if (name.endsWith('.js')) expect(read(`assets/${name}`)).not.toContain('__harness');
    }
  });

  it('names every asset with an eight-character content hash', () => {
    for (const name of readdirSync(join(outDir, 'assets'))) {
      expect(name).toMatch(/^.+-[A-Za-z0-9_-]{8}\.(js|css|woff2|png)$/);
    }
  });
});

describe('styles', () => {
  const mainSheet = () => {
    const href = [...html.matchAll(/<link rel="stylesheet"[^>]*>/g)]
      .map((m) => attr(m[0], 'href'))
      .at(-1)!;
    return read(href.slice(1));
  };
  const block = (css: string, selector: RegExp) => {
    const match = selector.exec(css);
    expect(match, `rule ${selector}`).not.toBeNull();
    return css.slice(match!.index, css.indexOf('}', match!.index));
  };
  const variable = (rule: string, name: string) =>
    new RegExp(`${name}:\\s*([^;}]+)`).exec(rule)?.[1].trim();

  it('gives the dark theme light text on the dark canvas', () => {
    const dark = block(mainSheet(), /\.theme-dark[,{]/);
    expect(variable(dark, '--text')).toBe('#f8fafc');
    expect(variable(dark, '--canvas')).toBe('#0f172a');
    expect(dark).toMatch(/color-scheme:\s*dark/);
  });

  it('declares the light palette on :root and the shell', () => {
    const light = block(mainSheet(), /:root,\s*\.talvor-shell\s*\{/);
    expect(variable(light, '--canvas')).toBe('#f8fafc');
    expect(variable(light, '--text')).toBe('#0f172a');
    expect(variable(light, '--primary')).toBe('#4f46e5');
  });

  it('declares Inter Variable in seven swapping subsets', () => {
    const faces = [...mainSheet().matchAll(/@font-face\s*\{[^}]*\}/g)]
      .map((m) => m[0])
      .filter((face) => face.includes('Inter Variable'));
    expect(faces).toHaveLength(7);
    for (const face of faces) {
      expect(face).toMatch(/font-display:\s*swap/);
      expect(face).toMatch(/font-weight:\s*100 900/);
      expect(face).toMatch(/unicode-range:/);
      expect(face).toMatch(/\.woff2/);
    }
  });
});
