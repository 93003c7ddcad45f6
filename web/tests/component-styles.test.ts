// Each component brings the style sheet that draws it. The build splits sheets by chunk and a
// screen's sheet arrives only with its screen, so a component whose classes are styled in some
// other screen's sheet looks right only after that screen was shown once: the order a user opens
// screens in would decide what they see. Checked on the source, for every component at once.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const source = resolve(dirname(fileURLToPath(import.meta.url)), '../src');

function files(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === 'testing' ? [] : files(path);
    return /\.(tsx?|css)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

function resolveImport(from: string, specifier: string): string | null {
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts')]) {
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // Try the next form.
    }
  }
  return null;
}

// Static imports (style sheets included), leaving out type-only ones; and on-demand loads.
const IMPORT = /^(?:import|export)\s+(?!type\s)(?:[^'";]*?\sfrom\s+)?['"](\.{1,2}\/[^'"]+)['"]/gm;
const LAZY = /import\(\s*['"](\.{1,2}\/[^'"]+)['"]\s*\)/g;

interface Graph {
  imports: Map<string, string[]>;
  lazy: string[];
}

function graph(all: string[]): Graph {
  const imports = new Map<string, string[]>();
  const lazy: string[] = [];
  for (const file of all) {
    if (file.endsWith('.css')) {
      imports.set(file, []);
      continue;
    }
    const text = readFileSync(file, 'utf8');
    const targets: string[] = [];
    for (const match of text.matchAll(IMPORT)) {
      if (/^import\s*\{\s*(?:type\s+\w+\s*,?\s*)+\}/.test(match[0])) continue;
      const target = resolveImport(file, match[1]);
      if (target) targets.push(target);
    }
    for (const match of text.matchAll(LAZY)) {
      const target = resolveImport(file, match[1]);
      if (target) lazy.push(target);
    }
    imports.set(file, targets);
  }
  return { imports, lazy };
}

function closure(graph: Graph, from: string): Set<string> {
  const seen = new Set<string>();
  const visit = (file: string) => {
    if (seen.has(file)) return;
    seen.add(file);
    for (const next of graph.imports.get(file) ?? []) visit(next);
  };
  visit(from);
  return seen;
}

const sheetsOf = (modules: Iterable<string>) => [...modules].filter((f) => f.endsWith('.css'));

// Every class and data attribute a sheet's selectors name ("[data-x]" for an attribute), with
// the sheets that name it.
function styledClasses(sheets: string[]): Map<string, Set<string>> {
  const classes = new Map<string, Set<string>>();
  for (const sheet of sheets) {
    const css = readFileSync(sheet, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
    for (const [, prelude] of css.matchAll(/([^{};]+)\{/g)) {
      if (prelude.trim().startsWith('@')) continue;
      const names = [
        ...[...prelude.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((match) => match[1]),
        ...[...prelude.matchAll(/\[(data-[\w-]+)/g)].map((match) => `[${match[1]}]`),
      ];
      for (const name of names) {
        if (!classes.has(name)) classes.set(name, new Set());
        classes.get(name)!.add(sheet);
      }
    }
  }
  return classes;
}

// The text of a `{ … }` expression starting at `from` (the opening brace).
function braced(text: string, from: number): string {
  let depth = 0;
  for (let at = from; at < text.length; at += 1) {
    if (text[at] === '{') depth += 1;
    else if (text[at] === '}' && --depth === 0) return text.slice(from, at + 1);
  }
  return '';
}

const STRING = /(['"`])((?:(?!\1)[^\\]|\\.)*?)\1/g;

// The class names a module writes into the page: `className` values (literal or the strings of
// its expression), values given to props and variables named like a class, and classList calls;
// and the data attributes it sets, as "[data-x]".
function classesNamed(file: string): Set<string> {
  const text = readFileSync(file, 'utf8');
  const pieces: string[] = [];
  for (const match of text.matchAll(/\bclassName=(?=["'{])/g)) {
    const at = match.index + match[0].length;
    pieces.push(
      text[at] === '{' ? braced(text, at) : (/^(["']).*?\1/.exec(text.slice(at))?.[0] ?? ''),
    );
  }
  for (const match of text.matchAll(/\b\w*[cC]lass(?:Name)?\??\s*[=:]\s*(['"`])[^'"`]*\1/g))
    pieces.push(match[0]);
  for (const match of text.matchAll(/classList\.(?:add|remove|toggle)\(([^)]*)\)/g))
    pieces.push(match[1]);
  const names = new Set<string>();
  for (const piece of pieces) {
    for (const [, , body] of piece.matchAll(STRING)) {
      for (const word of body.replace(/\$\{[^}]*\}/g, ' ').split(/\s+/)) {
        if (/^-?[_a-zA-Z][\w-]*$/.test(word)) names.add(word);
      }
    }
  }
  for (const match of text.matchAll(/[\s{]['"]?(data-[a-z][\w-]*)['"]?\s*[=:]/g))
    names.add(`[${match[1]}]`);
  return names;
}

const all = files(source);
const modules = all.filter((file) => !file.endsWith('.css'));
const code = graph(all);
const styled = styledClasses(sheetsOf(all));
const main = join(source, 'main.tsx');
// What the main module brings is there from the first frame, whatever is shown.
const atStart = closure(code, main);
const layer = (file: string) => relative(source, file).split('/')[0];

// What a module names that is styled, but not by any of `sheets`.
function unstyled(file: string, sheets: Set<string>): string[] {
  return [...classesNamed(file)]
    .filter((name) => styled.has(name) && ![...styled.get(name)!].some((s) => sheets.has(s)))
    .map(
      (name) =>
        `${relative(source, file)}: ${name.startsWith('[') ? name : `.${name}`} is styled only in ${[
          ...styled.get(name)!,
        ]
          .map((sheet) => relative(source, sheet))
          .join(', ')}`,
    );
}

describe('component styles', () => {
  it('finds the classes a component writes, in literals and in expressions', () => {
    const actionsMenu = classesNamed(join(source, 'kit/actions-menu.tsx'));
    for (const name of [
      'task-actions-menu',
      'task-actions',
      'task-menu-item',
      'destructive-menu-item',
    ])
      expect(actionsMenu).toContain(name);
    expect(styled.get('task-menu-item')?.size).toBeGreaterThan(0);
  });

  it('shared pieces (kit, content, assistant) import the sheets that draw them', () => {
    const faults = modules
      .filter((file) => ['kit', 'content', 'assistant'].includes(layer(file)))
      .flatMap((file) => {
        const own = new Set([...sheetsOf(closure(code, file)), ...sheetsOf(atStart)]);
        return unstyled(file, own);
      });
    expect(faults).toEqual([]);
  });

  it('screens and the shell are drawn whole whichever screen was loaded first', () => {
    // A module is drawn only once a chunk holding it has loaded: the main module at start, or
    // one loaded on demand. The sheets it can count on are those every such chunk brings.
    const roots = [...new Set(code.lazy)].map((root) => closure(code, root));
    const faults = modules
      .filter((file) => ['screens', 'app'].includes(layer(file)))
      .flatMap((file) => {
        const holders = atStart.has(file) ? [atStart] : roots.filter((chunk) => chunk.has(file));
        if (holders.length === 0) return [];
        const sure = new Set(sheetsOf(atStart));
        for (const sheet of new Set(holders.flatMap(sheetsOf))) {
          if (holders.every((chunk) => chunk.has(sheet))) sure.add(sheet);
        }
        return unstyled(file, sure);
      });
    expect(faults).toEqual([]);
  });
});
