// The Markdown source field against a plain text area in the same window: the same keys and clicks
// from the real X keyboard and mouse, made in each holding the same text, leave the same text and
// the same selection, wherever the field's hidden blocks of lines begin and end.
import assert from 'node:assert/strict';

import { framesDrawn } from '../lib/page.mjs';
import { hasXdotool, xdotool } from '../lib/real-input.mjs';
import { skip } from '../lib/runner.mjs';

const HARNESS = 'talvor://localhost/harness.html';

// Forty lines; the field keeps them in blocks of eight: lines 0-7, 8-15, 16-23, 24-31, 32-39.
const LINES = [
  '# Notes from the meeting',
  '',
  'First point: the budget is set.',
  'Second point: hire two people.',
  '  indented line with spaces',
  'a short one',
  'Emphasis *here* and **there**',
  'last line of the first block',
  'first line of the second block',
  'more words to read',
  '',
  '- item one',
  '- item two',
  '',
  'closing words of block two',
  'end of second block',
  '    code in block three',
  'lorem ipsum dolor sit amet',
  'x',
  'consectetur adipiscing elit',
  'sed do eiusmod tempor',
  'incididunt ut labore',
  'et dolore magna aliqua',
  'ut enim ad minim veniam',
  'quis nostrud exercitation',
  'ullamco laboris nisi',
  'ut aliquip ex ea commodo',
  'consequat duis aute irure',
  'dolor in reprehenderit',
  'in voluptate velit esse',
  'cillum dolore eu fugiat',
  'nulla pariatur excepteur',
  'sint occaecat cupidatat',
  'non proident sunt in culpa',
  'qui officia deserunt',
  'mollit anim id est laborum',
  'sed ut perspiciatis unde',
  'omnis iste natus error',
  'sit voluptatem accusantium',
  'the very last line',
];
const TEXT = LINES.join('\n');
// Line 7, the first block's last, left empty.
const EMPTY_BLOCK_END = TEXT.replace('last line of the first block', '');
// Lines 7 and 8 empty: the last line of the first block and the first of the second.
const EMPTY_BLOCK_EDGE = EMPTY_BLOCK_END.replace('first line of the second block', '');
// Written on another system: its lines end in CRLF, or in a lone CR.
const CRLF = Array.from(
  { length: 12 },
  (_, line) => `line ${String(line + 1).padStart(2, '0')} alpha beta gamma`,
).join('\r\n');
const LONE_CR = ['one', 'two', 'three', 'four', 'five', 'six'].join('\r');

// Two thousand lines, far more than a drag held past the field's edge scrolls through quickly.
const LONG = Array.from(
  { length: 2000 },
  (_, line) => `line ${String(line).padStart(4, '0')} alpha beta gamma`,
).join('\n');

// A line the field's width breaks over several, between two short ones.
const WRAPPED = `first line here\n${'word '.repeat(60)}end\nthird line of text here\nfourth`;

/** The text as a text area holds it: every CRLF pair and lone CR a line feed. */
const lineFeeds = (text) => text.replace(/\r\n?/g, '\n');

/** The text offset of `column` in `line` of `text` as shown ('end' for the line's end). */
function offset(text, line, column) {
  const lines = lineFeeds(text).split('\n');
  let at = 0;
  for (let index = 0; index < line; index += 1) at += lines[index].length + 1;
  return at + (column === 'end' ? lines[line].length : column);
}

// Each row: the text (TEXT unless given), where the selection is first (`at`, a [line, column] or
// an anchor and a head) and the steps: keys (xdotool key names), typed text, clicks ([line,
// column] of the original text, `at` the fraction of a character's width past that place, past
// the line's end when over 1; `count` clicks, `shift`, `hold` to keep the button down), pointer
// moves with the button down and its release, a drag from one place to another, a press held past
// the top or bottom edge until the side has scrolled as far as it goes, or a text copied from a
// field beside both. Typed text goes at 30 ms a key unless `delay` says otherwise.
const ROWS = [
  // Clicks.
  { name: "triple-click on a block's last line", steps: [{ click: [7, 8], count: 3 }] },
  { name: "triple-click on a block's first line", steps: [{ click: [8, 8], count: 3 }] },
  { name: 'triple-click on an empty line', steps: [{ click: [10, 0], count: 3 }] },
  { name: 'triple-click on the last line', steps: [{ click: [39, 4], count: 3 }] },
  {
    name: "typing over a triple-clicked block's last line",
    steps: [{ click: [15, 4], count: 3 }, { type: 'new' }],
  },
  { name: "double-click on a block's last word", steps: [{ click: [7, 25], count: 2 }] },
  { name: "double-click past a block's last line", steps: [{ click: [7, 0], at: 2, count: 2 }] },
  { name: 'double-click on an empty line', steps: [{ click: [13, 0], count: 2 }] },
  {
    name: "double-click on the right half of a line's last character",
    steps: [{ click: [6, 28], at: 0.8, count: 2 }],
  },
  { name: 'double-click past the last line', steps: [{ click: [39, 0], at: 2, count: 2 }] },
  {
    name: 'a triple-click dragged down over a block edge',
    steps: [{ click: [6, 3], count: 3, hold: true }, { move: [9, 4] }, { release: true }],
  },
  {
    name: 'a double-click dragged up over a block edge',
    steps: [{ click: [9, 6], count: 2, hold: true }, { move: [6, 12] }, { release: true }],
  },
  { name: 'a drag up across blocks', steps: [{ drag: { from: [17, 3], to: [14, 2] } }] },
  {
    name: 'shift+click across blocks, near the click before',
    steps: [{ click: [6, 4] }, { click: [12, 3], shift: true }],
  },
  {
    name: 'shift+click after a triple-click',
    steps: [
      { click: [6, 3], count: 3 },
      { click: [9, 4], shift: true },
    ],
  },
  {
    name: 'shift+click inside a selection dragged upwards',
    steps: [{ drag: { from: [10, 3], to: [5, 3] } }, { click: [9, 2], shift: true }],
  },
  {
    name: 'Backspace on a double-clicked word inside a line',
    steps: [{ click: [17, 13], count: 2 }, { key: 'BackSpace' }],
  },
  {
    name: 'Backspace on a double-clicked word starting a line',
    steps: [{ click: [17, 2], count: 2 }, { key: 'BackSpace' }],
  },
  // Deleting words.
  {
    name: "Ctrl+Backspace on a block's first line",
    at: [8, 0],
    steps: [{ key: 'ctrl+BackSpace' }],
  },
  {
    name: "Ctrl+Delete at a block's last line's end",
    at: [7, 'end'],
    steps: [{ key: 'ctrl+Delete' }],
  },
  {
    name: "Ctrl+Backspace after the spaces starting a block's first line",
    at: [16, 4],
    steps: [{ key: 'ctrl+BackSpace' }],
  },
  {
    name: 'Ctrl+Backspace three times back over a block edge',
    at: [8, 11],
    steps: [{ key: 'ctrl+BackSpace ctrl+BackSpace ctrl+BackSpace' }],
  },
  {
    name: 'Ctrl+Delete three times on over a block edge',
    at: [15, 9],
    steps: [{ key: 'ctrl+Delete ctrl+Delete ctrl+Delete' }],
  },
  {
    name: 'Ctrl+Backspace over an empty line at a block edge',
    text: EMPTY_BLOCK_END,
    at: [8, 0],
    steps: [{ key: 'ctrl+BackSpace' }],
  },
  // Moving the caret.
  {
    name: 'Shift+Ctrl+Left over a block edge',
    at: [8, 11],
    steps: [{ key: 'shift+ctrl+Left shift+ctrl+Left shift+ctrl+Left' }],
  },
  {
    name: 'Ctrl+Right over a block edge',
    at: [7, 'end'],
    steps: [{ key: 'ctrl+Right ctrl+Right' }],
  },
  { name: "Shift+End on a block's last line", at: [7, 6], steps: [{ key: 'shift+End' }] },
  { name: 'Ctrl+Home', at: [17, 6], steps: [{ key: 'ctrl+Home' }] },
  { name: 'Shift+Ctrl+End', at: [17, 6], steps: [{ key: 'shift+ctrl+End' }] },
  { name: 'Up over a block edge', at: [8, 20], steps: [{ key: 'Up Up' }] },
  {
    name: 'Down through blocks, the column kept',
    at: [3, 12],
    steps: [{ key: 'Down '.repeat(14) }],
  },
  { name: 'PageDown twice, then PageUp', at: [2, 5], steps: [{ key: 'Next Next Prior' }] },
  // A page up or down goes at the column a run of moves up and down kept, then forgets it.
  {
    name: 'Up onto a short line, then PageDown and typing',
    at: [19, 20],
    steps: [{ key: 'Up Next' }, { type: 'z' }],
  },
  {
    name: 'Up onto a short line, then Shift+PageDown',
    at: [19, 20],
    steps: [{ key: 'Up shift+Next' }],
  },
  {
    name: "Down onto an empty line, then PageDown onto a block's last line and typing",
    at: [12, 8],
    steps: [{ key: 'Down Next' }, { type: 'z' }],
  },
  {
    name: 'Down onto an empty line, then PageUp and typing',
    at: [12, 8],
    steps: [{ key: 'Down Prior' }, { type: 'z' }],
  },
  {
    name: 'PageDown onto a short line, then Down, the column forgotten',
    at: [8, 20],
    steps: [{ key: 'Next Down' }, { type: 'z' }],
  },
  {
    name: 'PageUp within a page of the start, then typing',
    at: [3, 12],
    steps: [{ key: 'Prior' }, { type: 'z' }],
  },
  {
    name: 'Shift+Up after a selection dragged downwards',
    steps: [{ drag: { from: [6, 3], to: [9, 5] } }, { key: 'shift+Up' }],
  },
  { name: 'Ctrl+A, then typing', at: [8, 3], steps: [{ key: 'ctrl+a' }, { type: 'z' }] },
  // No key of the field's (in a note it is the menu's "Sync now"): the typing goes on around it.
  {
    name: 'Ctrl+Shift+S mid-typing',
    at: [9, 2],
    steps: [{ type: 'ab' }, { key: 'ctrl+shift+s' }, { type: 'cd' }],
  },
  // Deleting at block edges.
  { name: "Backspace on a block's first line", at: [8, 0], steps: [{ key: 'BackSpace' }] },
  {
    name: 'Backspace at a block edge after an empty line',
    text: EMPTY_BLOCK_END,
    at: [8, 0],
    steps: [{ key: 'BackSpace BackSpace' }],
  },
  {
    name: 'typing over a selection across blocks',
    at: [
      [17, 4],
      [6, 3],
    ],
    steps: [{ type: 'q' }],
  },
  // Empty lines at a block's edge: a move up or down keeps its column over them.
  {
    name: 'Shift+Up over empty lines at a block edge, then typing',
    text: EMPTY_BLOCK_EDGE,
    at: [9, 4],
    steps: [{ key: 'shift+Up shift+Up shift+Up' }, { type: 'z' }],
  },
  {
    name: 'Shift+Down over empty lines at a block edge, then typing',
    text: EMPTY_BLOCK_EDGE,
    at: [6, 4],
    steps: [{ key: 'shift+Down shift+Down shift+Down' }, { type: 'z' }],
  },
  {
    name: 'Shift+Down onto an empty last line and back',
    text: 'first line\nsecond line\n',
    at: [1, 4],
    steps: [{ key: 'shift+Down shift+Up' }],
  },
  {
    name: 'Up over a short line, then Shift+Down, the column kept',
    at: [19, 20],
    steps: [{ key: 'Up Up shift+Down shift+Down' }],
  },
  {
    name: 'Down and Up through a line broken over several',
    text: WRAPPED,
    at: [0, 12],
    steps: [{ key: 'Down Down Down Up' }],
  },
  {
    name: 'Shift+Down from inside a line broken over several, then typing',
    text: WRAPPED,
    at: [1, 150],
    steps: [{ key: 'shift+Down' }, { type: 'z' }],
  },
  // A drag held past the field's edge scrolls it to the end.
  {
    name: 'a drag held below the field, then Delete',
    steps: [{ past: { from: [3, 4], edge: 'bottom' } }, { key: 'Delete' }],
  },
  {
    name: 'a drag held above the field, then Delete',
    at: [39, 3],
    steps: [{ past: { from: [36, 4], edge: 'top' } }, { key: 'Delete' }],
  },
  // A text written on another system.
  {
    name: 'typing before a word on a CRLF line',
    text: CRLF,
    steps: [{ click: [1, 8] }, { type: 'hello world ' }],
  },
  {
    name: 'End on a CRLF line, then typing',
    text: CRLF,
    steps: [{ click: [1, 3] }, { key: 'End' }, { type: ' and more' }],
  },
  {
    name: 'typing before a word on a CRLF line in a later block',
    text: CRLF,
    steps: [{ click: [10, 14] }, { type: 'hello world ' }, { key: 'End' }, { type: ' end' }],
  },
  {
    name: 'lines ending in a lone CR, clicked and typed into',
    text: LONE_CR,
    steps: [{ click: [4, 2] }, { type: 'X' }],
  },
  // A new note's empty text.
  {
    name: 'a paste into an empty text clicked below its line',
    text: '',
    steps: [{ copy: 'ABC' }, { click: [3, 0] }, { key: 'ctrl+v' }],
  },
  // Undo and redo.
  {
    name: 'undo of a Backspace joining blocks',
    at: [8, 0],
    steps: [{ key: 'BackSpace' }, { key: 'ctrl+z' }],
  },
  {
    name: 'undo of three Backspaces',
    at: [9, 6],
    steps: [{ key: 'BackSpace BackSpace BackSpace' }, { key: 'ctrl+z' }],
  },
  {
    name: 'undo of typing, then Delete',
    at: [9, 2],
    steps: [{ type: 'ab' }, { key: 'Delete' }, { key: 'ctrl+z' }],
  },
  {
    name: 'undo of Ctrl+Delete over a block edge',
    at: [7, 'end'],
    steps: [{ key: 'ctrl+Delete' }, { key: 'ctrl+z' }],
  },
  {
    name: 'undo of typing after a caret move',
    at: [9, 2],
    steps: [{ type: 'ab' }, { key: 'Left' }, { type: 'c' }, { key: 'ctrl+z' }],
  },
  {
    // A slow typist: keys further apart than the editor's own grouping of changes.
    name: 'undo of slow typing',
    at: [9, 4],
    steps: [{ type: 'ab', delay: 1500 }, { key: 'ctrl+z' }],
  },
  {
    name: 'undo of Backspace on a double-clicked word',
    steps: [{ click: [17, 13], count: 2 }, { key: 'BackSpace' }, { key: 'ctrl+z' }],
  },
  {
    name: 'redo of typing over a selection across blocks, then typing',
    at: [
      [6, 3],
      [17, 4],
    ],
    steps: [{ type: 'q' }, { key: 'ctrl+z ctrl+shift+z' }, { type: 'w' }],
  },
  // Each click a few characters from the last, so that no two make a double click.
  {
    name: 'six undos of lines joined at block edges, then typing',
    steps: [
      { click: [7, 3] },
      { key: 'End Delete' },
      { click: [15, 6] },
      { key: 'Home BackSpace' },
      { click: [7, 9] },
      { key: 'End Delete' },
      { click: [14, 12] },
      { key: 'Home BackSpace' },
      { click: [21, 15] },
      { key: 'Home BackSpace' },
      { click: [7, 18] },
      { key: 'End Delete' },
      { click: [30, 3] },
      { key: 'ctrl+z '.repeat(6) },
      { type: 'k' },
    ],
  },
  {
    name: 'six undos and redos of lines joined at block edges, then typing',
    steps: [
      { click: [8, 3] },
      { key: 'Home BackSpace' },
      { click: [16, 6] },
      { key: 'Home BackSpace' },
      { click: [23, 9] },
      { key: 'Home BackSpace' },
      { click: [30, 12] },
      { key: 'End Delete' },
      { click: [5, 15] },
      { key: 'Home BackSpace' },
      { click: [12, 18] },
      { key: 'Home BackSpace' },
      { click: [2, 21] },
      { key: 'ctrl+z '.repeat(6) },
      { key: 'ctrl+shift+z '.repeat(6) },
      { type: 'k' },
    ],
  },
];

// The page answers quickly and takes no other input meanwhile: its conditions are polled often.
const QUICKLY = { timeout: 20000, interval: 20 };
// How far past a side's edge a held drag is: each step of the scroll goes as far as that.
const PAST_EDGE = 100;

export default async function register(suite, context) {
  let session = null;
  let win = null;

  async function harness() {
    if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
    if (!session) {
      session = await context.launch(context.app);
      context.sessions.splice(context.sessions.indexOf(session), 1);
      win = await session.windowRect();
      await session.navigate(HARNESS);
      await session.waitFor('return !!window.__harness', { timeout: 15000 });
      // What input the page has taken: releases of keys other than modifiers, and of buttons.
      await session.execute(`window.__pairInput = { keys: 0, downs: 0, ups: 0 };
        addEventListener('keyup', (event) => {
          if (!['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) window.__pairInput.keys += 1;
        }, true);
        addEventListener('mousedown', () => { window.__pairInput.downs += 1; }, true);
        addEventListener('mouseup', () => { window.__pairInput.ups += 1; }, true);`);
    }
    return session;
  }
  suite.after(() => session?.end());

  const seen = (s) => s.execute('return { ...window.__pairInput }');
  const waitSeen = (s, what, count) =>
    s.waitFor('return window.__pairInput[arguments[0]] >= arguments[1]', {
      ...QUICKLY,
      args: [what, count],
    });

  /** The screen point of a place in the text, on `side`, both sides scrolled alike to show it. */
  async function pointOf(s, side, text, [line, column], at) {
    const points = await s.execute(
      'return window.__harness.state.pair.point(arguments[0], arguments[1], arguments[2])',
      line,
      column === 'end' ? lineFeeds(text).split('\n')[line].length : column,
      at,
    );
    const [x, y] = points[side];
    return [Math.round(win.x + x), Math.round(win.y + y)];
  }

  async function run(s, side, row) {
    const text = row.text ?? TEXT;
    await s.execute("window.__harness.mount('source-pair', { value: arguments[0] })", text);
    await s.waitFor('return !!document.querySelector("#harness-source")?.editor', QUICKLY);
    // The pointer rests over the page, away from both fields: the keyboard goes to the window.
    xdotool('mousemove', win.x + 8, win.y + win.height - 8);
    if (row.at) {
      const [anchor, head] = Array.isArray(row.at[0]) ? row.at : [row.at, row.at];
      await s.execute(
        'window.__harness.state.pair.select(arguments[0], arguments[1], arguments[2])',
        side,
        offset(text, ...anchor),
        offset(text, ...head),
      );
    }
    for (const step of row.steps) {
      // Each step waits until the page has taken the last: keys may overtake a click otherwise.
      const before = await seen(s);
      if (step.key) {
        const keys = step.key.trim().split(/\s+/);
        xdotool('key', '--delay', 30, ...keys);
        await waitSeen(s, 'keys', before.keys + keys.length);
      } else if (step.type) {
        xdotool('type', '--delay', step.delay ?? 30, step.type);
        await waitSeen(s, 'keys', before.keys + [...step.type].length);
      } else if (step.click) {
        const [x, y] = await pointOf(s, side, text, step.click, step.at ?? 0.3);
        const count = step.count ?? 1;
        xdotool('mousemove', x, y);
        if (step.shift) xdotool('keydown', 'shift');
        if (step.hold) {
          if (count > 1) xdotool('click', '--repeat', count - 1, '--delay', 60, 1);
          xdotool('sleep', 0.06, 'mousedown', 1);
          await waitSeen(s, 'downs', before.downs + count);
        } else {
          xdotool('click', '--repeat', count, '--delay', 60, 1);
          await waitSeen(s, 'ups', before.ups + count);
        }
        if (step.shift) xdotool('keyup', 'shift');
      } else if (step.move) {
        xdotool('mousemove', ...(await pointOf(s, side, text, step.move, 0.5)));
      } else if (step.release) {
        xdotool('mouseup', 1);
        await waitSeen(s, 'ups', before.ups + 1);
      } else if (step.past) {
        // Pressed, moved a little so that the side's own drag begins, then held past its edge.
        const [x, y] = await pointOf(s, side, text, step.past.from, 0.5);
        xdotool('mousemove', x, y, 'mousedown', 1);
        await waitSeen(s, 'downs', before.downs + 1);
        xdotool('mousemove', x + 12, y + 4);
        await s.waitFor(
          'const { start, end } = window.__harness.state.pair.state(arguments[0]); return start !== end',
          { ...QUICKLY, args: [side] },
        );
        const box = await s.execute('return window.__harness.state.pair.box(arguments[0])', side);
        const past = step.past.edge === 'top' ? box.top - PAST_EDGE : box.bottom + PAST_EDGE;
        xdotool('mousemove', x, Math.round(win.y + past));
        // A side that never gets there is told by the comparison below.
        await s
          .waitFor('return window.__harness.state.pair.reached(arguments[0], arguments[1])', {
            ...QUICKLY,
            args: [side, step.past.edge],
          })
          .catch(() => {});
        xdotool('mouseup', 1);
        await waitSeen(s, 'ups', before.ups + 1);
      } else if (step.copy !== undefined) {
        // Copied from a text field beside both sides, which keeps the focus until a click.
        const copies = await s.execute(
          `let source = document.getElementById('pair-copy-source');
           if (!source) {
             source = document.createElement('textarea');
             source.id = 'pair-copy-source';
             source.style.cssText = 'position:fixed;right:16px;top:16px;width:120px;height:40px';
             window.__pairCopies = 0;
             source.addEventListener('copy', () => { window.__pairCopies += 1; });
             document.body.append(source);
           }
           source.value = arguments[0];
           source.focus();
           source.select();
           return window.__pairCopies;`,
          step.copy,
        );
        xdotool('key', 'ctrl+c');
        await s.waitFor('return window.__pairCopies > arguments[0]', {
          ...QUICKLY,
          args: [copies],
        });
      } else if (step.drag) {
        // The far end is found once the button is down: finding it may scroll the field.
        xdotool('mousemove', ...(await pointOf(s, side, text, step.drag.from, 0.5)));
        xdotool('mousedown', 1);
        await waitSeen(s, 'downs', before.downs + 1);
        xdotool('mousemove', ...(await pointOf(s, side, text, step.drag.to, 0.5)));
        xdotool('mouseup', 1);
        await waitSeen(s, 'ups', before.ups + 1);
      }
    }
    await framesDrawn(s, 2);
    return s.execute('return window.__harness.state.pair.state(arguments[0])', side);
  }

  /**
   * The scroll positions of one side while a drag from its third line is held past its bottom,
   * from the first until it has scrolled `count` times.
   */
  async function heldScrolls(s, side, count) {
    await s.execute("window.__harness.mount('source-pair', { value: arguments[0] })", LONG);
    await s.waitFor('return !!document.querySelector("#harness-source")?.editor', QUICKLY);
    const before = await seen(s);
    const [x, y] = await pointOf(s, side, LONG, [3, 4], 0.5);
    xdotool('mousemove', x, y, 'mousedown', 1);
    await waitSeen(s, 'downs', before.downs + 1);
    xdotool('mousemove', x + 12, y + 4);
    await s.waitFor(
      'const { start, end } = window.__harness.state.pair.state(arguments[0]); return start !== end',
      { ...QUICKLY, args: [side] },
    );
    await s.execute(
      `const element = document.getElementById(arguments[0] === 'field' ? 'harness-source' : 'harness-textarea');
       window.__pairScrolls = [element.scrollTop];
       element.addEventListener('scroll', () => window.__pairScrolls.push(element.scrollTop));`,
      side,
    );
    const box = await s.execute('return window.__harness.state.pair.box(arguments[0])', side);
    xdotool('mousemove', x, Math.round(win.y + box.bottom + PAST_EDGE));
    await s.waitFor('return window.__pairScrolls.length > arguments[0]', {
      ...QUICKLY,
      args: [count],
    });
    xdotool('mouseup', 1);
    await waitSeen(s, 'ups', before.ups + 1);
    return s.execute('return window.__pairScrolls');
  }

  // Each step goes as far as it takes to show the pixel under the pointer, as in the text area,
  // however many steps the engine's frames show at once.
  suite.test(
    'source field as a text area: a drag held below a long text scrolls at its pace',
    async () => {
      const s = await harness();
      const steps = {};
      for (const side of ['textarea', 'field']) {
        const scrolls = await heldScrolls(s, side, 6);
        steps[side] = scrolls.slice(1).map((top, index) => top - scrolls[index]);
      }
      const step = Math.min(...steps.textarea);
      assert.ok(step > 0, `the text area scrolls by ${steps.textarea}`);
      assert.equal(Math.min(...steps.field), step, `the field's steps ${steps.field}`);
      assert.ok(
        steps.field.every((by) => by % step === 0),
        `the field's steps ${steps.field} against the text area's ${step}`,
      );
    },
  );

  for (const row of ROWS) {
    suite.test(`source field as a text area: ${row.name}`, async () => {
      const s = await harness();
      const textarea = await run(s, 'textarea', row);
      const field = await run(s, 'field', row);
      assert.equal(field.text, textarea.text, 'the text');
      assert.deepEqual(
        [field.start, field.end, field.backward, field.focused],
        [textarea.start, textarea.end, textarea.backward, textarea.focused],
        'the selection, its direction and the focus',
      );
    });
  }
}
