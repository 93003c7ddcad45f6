// Texts for the editor benchmark, made at run time: Markdown as people keep it (the READMEs,
// changelogs and guides that installed packages ship under /usr/share/doc) and plain prose.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';

const DOCS = '/usr/share/doc';

function markdownFiles(folder, found = []) {
  let names;
  try {
    names = readdirSync(folder).sort();
  } catch {
    return found;
  }
  for (const name of names) {
    const full = path.join(folder, name);
    let stat;
    try {
      stat = statSync(full);
    } catch {
      continue;
    }
    if (stat.isDirectory()) markdownFiles(full, found);
    else if (/\.(md|markdown)(\.gz)?$/i.test(name)) found.push(full);
  }
  return found;
}

const readText = (file) => {
  const bytes = readFileSync(file);
  return (file.endsWith('.gz') ? gunzipSync(bytes) : bytes).toString('utf8');
};

/**
 * The blocks of a Markdown text (runs of lines between blank lines, a fenced code block kept
 * whole), without what the rich editor hands to the source instead of editing (raw HTML, images,
 * task checkboxes) or what a cut text would leave dangling (link definitions, footnotes): a
 * benchmark of typing needs a text the rich editor edits.
 */
function editableBlocks(text) {
  const blocks = [];
  let current = [];
  let fence = null;
  const flush = () => {
    if (current.length) blocks.push(current.join('\n'));
    current = [];
  };
  for (const line of text.replace(/\r\n?/g, '\n').split('\n')) {
    const marker = /^ {0,3}(`{3,}|~{3,})/.exec(line)?.[1];
    if (fence) {
      current.push(line);
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) {
        fence = null;
        flush();
      }
      continue;
    }
    if (marker) {
      flush();
      fence = marker;
      current.push(line);
      continue;
    }
    if (/^\s*$/.test(line)) flush();
    else current.push(line);
  }
  if (!fence) flush();
  return blocks.filter(
    (block) =>
      !/<[A-Za-z!/?]|!\[|\[[ xX]\]|^\s*\[[^\]]+\]:|\[\^|\]\[|^\s{0,3}\|/m.test(block) &&
      // Links to places the editor cannot hold (a heading, a relative path), a code block's info
      // beyond its language, and list numbers of the author's own are also the source's.
      !/\]\((?!https?:|mailto:)/.test(block) &&
      !/^ {0,3}(?:`{3,}|~{3,})[ \t]*(?![A-Za-z0-9_+-]*[ \t]*$)/m.test(block) &&
      numbersFollowOn(block) &&
      !/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u2028\u2029]/.test(block) &&
      // A block written for a wider page (a long table row or an ASCII drawing) reads as one.
      !block.split('\n').some((line) => line.length > 400),
  );
}

/** Whether every ordered list of `block` numbers its items on from the first, or repeats it. */
function numbersFollowOn(block) {
  const lists = new Map();
  for (const line of block.split('\n')) {
    const item = /^(\s*)(\d{1,9})[.)](?:\s|$)/.exec(line);
    if (!item) continue;
    const numbers = lists.get(item[1].length) ?? [];
    numbers.push(Number(item[2]));
    lists.set(item[1].length, numbers);
  }
  return [...lists.values()].every((numbers) =>
    numbers.every((number, index) => number === numbers[0] + index || number === numbers[0]),
  );
}

let corpus = null;

/** Every editable block of the installed packages' Markdown, in a fixed order. */
function markdownCorpus() {
  if (corpus) return corpus;
  corpus = [];
  for (const file of markdownFiles(DOCS)) {
    // The Node.js API reference is one big manual: it would crowd out everything else.
    if (file.includes('/nodejs/api/')) continue;
    try {
      corpus.push(...editableBlocks(readText(file)));
    } catch {
      // An unreadable file is skipped.
    }
  }
  if (corpus.join('\n\n').length < 200_000) {
    throw new Error(`not enough Markdown under ${DOCS} to make the benchmark's texts`);
  }
  return corpus;
}

/**
 * About `length` characters (never more) of real Markdown, whole blocks from the installed
 * packages' documents, starting at block `offset` so that texts of one run differ.
 */
export function realisticMarkdown(length, offset = 0) {
  const blocks = markdownCorpus();
  let text = '';
  for (let index = offset; ; index += 1) {
    const block = blocks[index % blocks.length];
    const next = text ? `${text}\n\n${block}` : block;
    if (next.length > length) {
      if (text.length > length * 0.97) return text;
      continue;
    }
    text = next;
  }
}

// A small deterministic generator, so that every run types into the same prose.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const WORDS = (
  'the a of and to in is was for that with as on by it from at this which be are an or had ' +
  'garden morning letter river window house winter summer kitchen station market village ' +
  'walked found looked opened carried wrote remembered noticed waited followed gathered ' +
  'quiet bright narrow early old green small heavy warm distant careful ordinary patient ' +
  'afternoon neighbour bicycle journey harbour orchard lantern evening meadow staircase'
).split(' ');

/** About `length` characters (never more) of prose: sentences in paragraphs, no markup at all. */
export function plainProse(length, seed = 1) {
  const next = random(seed);
  const pick = () => WORDS[Math.floor(next() * WORDS.length)];
  const sentence = () => {
    const words = Array.from({ length: 6 + Math.floor(next() * 14) }, pick);
    words[0] = words[0][0].toUpperCase() + words[0].slice(1);
    return `${words.join(' ')}.`;
  };
  const paragraphs = [];
  let total = 0;
  for (;;) {
    const paragraph = Array.from({ length: 3 + Math.floor(next() * 5) }, sentence).join(' ');
    if (total + paragraph.length + 2 > length) return paragraphs.join('\n\n');
    paragraphs.push(paragraph);
    total += paragraph.length + 2;
  }
}
