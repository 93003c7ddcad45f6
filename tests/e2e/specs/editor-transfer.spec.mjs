// Text moved and pasted with the real mouse in both fields of the Markdown editor (the rich text
// and the Markdown source), on the fixture page: a dragged word moves whole to where it is dropped
// (and is copied when Ctrl is held as the drag starts), also after typing has put the desktop's
// marker keys through the engine and when a double click selected it just before; a middle click
// pastes the primary selection, not the clipboard, and selecting text in the editor makes it the
// primary selection. In a plain text area beside them, Ctrl+Z and Ctrl+Shift+Z take a drag back and
// forth.
import assert from 'node:assert/strict';

import { clickWhenReady, framesDrawn } from '../lib/page.mjs';
import { hasXdotool, typeText, xdotool } from '../lib/real-input.mjs';
import { skip } from '../lib/runner.mjs';

const HARNESS = 'talvor://localhost/harness.html';
const FIELD = '#harness-editor';
const START = 'one two\n\nthree four five\n\nsix seven';
const MODES = ['rich text', 'Markdown source'];
// Polled slowly: each script the driver runs is answered ahead of the engine's queued input.
const SLOWLY = { timeout: 30000, interval: 200 };

// Page helpers: the editor's text, its selection and the screen point of one of its letters.
const HELPERS = `
  const field = () => document.querySelector('${FIELD}');
  const textNodeWith = (text) => {
    const walker = document.createTreeWalker(field(), NodeFilter.SHOW_TEXT);
    let node;
    while ((node = walker.nextNode()) && !node.data.includes(text));
    return node;
  };
  const selectedText = () => {
    const { state } = field().editor;
    return state.doc.textBetween(state.selection.from, state.selection.to, '\\n');
  };
  const lastValue = () => window.__harness.state.changes?.at(-1) ?? null;
`;

export default async function register(suite, context) {
  let shared = null;
  let win = null;
  suite.after(() => shared?.end());

  async function page() {
    if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
    if (!shared) {
      shared = await context.launch(context.app);
      // Kept past each test's clean-up: every test here uses the one window.
      context.sessions.splice(context.sessions.indexOf(shared), 1);
      await shared.navigate(HARNESS);
      await shared.waitFor('return !!window.__harness', { timeout: 15000 });
      win = await shared.windowRect();
      await shared.execute(`
        window.__e2eDrag = { started: false, entered: false, over: null, held: null };
        addEventListener('dragstart', () => { window.__e2eDrag.started = true; }, true);
        addEventListener('dragenter', () => { window.__e2eDrag.entered = true; }, true);
        addEventListener('dragover', (event) => {
          window.__e2eDrag.over = [event.clientX, event.clientY];
        }, true);
        addEventListener('drop', (event) => {
          window.__e2eDrag.held = ['ctrlKey', 'altKey', 'shiftKey', 'metaKey']
            .filter((key) => event[key]);
        }, true);
        window.__e2eMarkerKeys = [];
        for (const type of ['keydown', 'keyup'])
          addEventListener(type, (event) => {
            if (/^F(1[3-9]|20)$/.test(event.key)) window.__e2eMarkerKeys.push(type + ' ' + event.key);
          }, true);
        window.__e2eCopied = 0;
        addEventListener('copy', () => { window.__e2eCopied += 1; }, true);`);
    }
    return shared;
  }

  const inPage = (s, body, ...args) => s.execute(`${HELPERS}\n${body}`, ...args);
  const waitInPage = async (s, body, what, args = []) => {
    try {
      return await s.waitFor(`${HELPERS}\n${body}`, { ...SLOWLY, args });
    } catch {
      const seen = await inPage(
        s,
        'return { value: lastValue(), selected: field() && selectedText() }',
      ).catch((error) => String(error));
      throw new Error(`timed out waiting for ${what}; the page shows ${JSON.stringify(seen)}`);
    }
  };

  // The editor shown afresh with START, in the rich text or the Markdown source.
  async function editorIn(s, mode) {
    await s.execute('window.__harness.mount("editor", { value: arguments[0] })', START);
    await waitInPage(s, `return field()?.editor?.isEditable === true`, 'the rich text editor');
    if (mode === 'Markdown source') {
      await clickWhenReady(
        s,
        `return [...document.querySelectorAll('button')]
          .find((button) => button.getAttribute('aria-label') === 'Markdown source' ||
            button.textContent.trim() === 'Markdown source')`,
        { what: 'Markdown source' },
      );
      await waitInPage(
        s,
        `return document.querySelector('.markdown-editor')?.dataset.mode === 'source' &&
           field()?.editor?.isEditable === true`,
        'the Markdown source field',
      );
    }
  }

  /**
   * The screen point at letter `index` of the first `text` in the editor, `across` of the way
   * over the letter (0: its left edge, 1: its right edge), in the middle of its line.
   */
  async function pointAt(s, text, index, across = 0.5) {
    const [x, y] = await inPage(
      s,
      `const node = textNodeWith(arguments[0]);
       const at = node.data.indexOf(arguments[0]) + arguments[1];
       const range = document.createRange();
       range.setStart(node, at);
       range.setEnd(node, at + 1);
       range.startContainer.parentElement.scrollIntoView({ block: 'nearest' });
       const box = range.getBoundingClientRect();
       return [box.left + arguments[2] * box.width, box.top + box.height / 2];`,
      text,
      index,
      across,
    );
    return [Math.round(win.x + x), Math.round(win.y + y)];
  }

  // Selects the first `text` of the editor, as a person who selected it would leave it.
  async function select(s, text) {
    await inPage(
      s,
      `const node = textNodeWith(arguments[0]);
       const at = node.data.indexOf(arguments[0]);
       field().focus();
       document.getSelection().setBaseAndExtent(node, at, node, at + arguments[0].length);`,
      text,
    );
    await waitInPage(s, 'return selectedText() === arguments[0]', `"${text}" selected`, [text]);
  }

  /**
   * Drags the selection with the real mouse from `from` to `to`: the button goes down, the
   * pointer moves until the engine has begun the drag and the desktop's drag has taken the
   * pointer, then on to `to`, and the button comes up once the page has seen the drag over `to`.
   * With `ctrl`, Ctrl is held as the drag starts and let go while it lasts; `first` is what the
   * mouse does just before the button goes down, at once (xdotool's words); `start` is where the
   * pointer's first move takes it from `from`.
   */
  async function drag(s, from, to, { ctrl = false, first = [], start = [6, 6] } = {}) {
    await s.execute(
      'window.__e2eDrag = { started: false, entered: false, over: null, held: null };',
    );
    // The desktop's drag follows the pointer's moves once it has taken the pointer, which it
    // does a little after the engine begins the drag: the pointer moves by a pixel, down and back,
    // until the page sees what a move brings.
    const nudged = async ([x, y], condition, what) => {
      for (let tries = 0; ; tries += 1) {
        xdotool('mousemove', x, y + (tries % 2));
        try {
          return await s.waitFor(condition, { timeout: 1000, interval: 200, args: [x, y] });
        } catch (error) {
          if (tries < 30) continue;
          const seen = await s.execute('return window.__e2eDrag');
          throw new Error(
            `${error.message}: ${what}; the drag was seen as ${JSON.stringify(seen)}`,
          );
        }
      }
    };
    let held = ctrl;
    if (ctrl) xdotool('keydown', 'ctrl');
    xdotool(...first, 'mousemove', ...from, 'mousedown', 1);
    try {
      await nudged(
        [from[0] + start[0], from[1] + start[1]],
        'return window.__e2eDrag.started && window.__e2eDrag.entered',
        'the drag to begin',
      );
      if (ctrl) xdotool('keyup', 'ctrl');
      held = false;
      for (const step of [0.25, 0.5, 0.75]) {
        xdotool(
          'mousemove',
          Math.round(from[0] + (to[0] - from[0]) * step),
          Math.round(from[1] + (to[1] - from[1]) * step),
        );
      }
      await nudged(
        to,
        `const over = window.__e2eDrag.over;
         return over !== null && Math.abs(over[0] + ${win.x} - arguments[0]) <= 1 &&
           Math.abs(over[1] + ${win.y} - arguments[1]) <= 1;`,
        `the drag over ${to}`,
      );
    } finally {
      xdotool('mouseup', 1);
      if (held) xdotool('keyup', 'ctrl');
    }
    // The modifiers the drop reports as held.
    return (await s.waitFor('return window.__e2eDrag.held', SLOWLY)).join(' ') || 'none';
  }

  const valueIs = (s, expected, what) =>
    waitInPage(s, 'return lastValue() === arguments[0]', what, [expected]);

  suite.test(
    'a dragged word moves whole to where it is dropped, in a line and across lines and just after a double click selected it, unless Ctrl is held as the drag starts',
    async () => {
      const s = await page();
      for (const mode of MODES) {
        await editorIn(s, mode);
        // Within a line, the first drag of the page.
        await select(s, ' five');
        await drag(s, await pointAt(s, ' five', 2), await pointAt(s, 'three four', 5, 0.1));
        let text = 'one two\n\nthree five four\n\nsix seven';
        await valueIs(s, text, `${mode}: " five" moved after "three"`);

        // Typing and then a click put the desktop's marker keys (Ctrl, Alt, Shift and Meta
        // held) through the engine: no drop after them reports a modifier held. (The first drop
        // of the source may: the engine never hears of a key let go during a drag.)
        xdotool('mousemove', ...(await pointAt(s, 'seven', 4, 1)), 'click', 1);
        await waitInPage(s, 'return document.activeElement === field()', `${mode}: focused`);
        typeText('s');
        xdotool('mousemove', ...(await pointAt(s, 'one', 1)), 'click', 1);
        text = 'one two\n\nthree five four\n\nsix sevens';
        await valueIs(s, text, `${mode}: "s" typed`);

        // Across lines.
        await select(s, ' two');
        const held = await drag(
          s,
          await pointAt(s, ' two', 2),
          await pointAt(s, 'six seven', 3, 0.1),
        );
        assert.equal(held, 'none', `${mode}: a drop after the marker keys has ${held} held`);
        assert.deepEqual(await s.execute('return window.__e2eMarkerKeys'), [], 'marker keys seen');
        text = 'one\n\nthree five four\n\nsix two sevens';
        await valueIs(s, text, `${mode}: " two" moved after "six"`);

        // Ctrl held as the drag starts copies, though it is let go before the drop.
        await select(s, ' four');
        await drag(s, await pointAt(s, ' four', 2), await pointAt(s, 'one', 2, 0.9), {
          ctrl: true,
        });
        text = 'one four\n\nthree five four\n\nsix two sevens';
        await valueIs(s, text, `${mode}: " four" copied after "one"`);

        // And the next drag without it moves again.
        await select(s, ' sevens');
        await drag(s, await pointAt(s, ' sevens', 2), await pointAt(s, 'five four', 8, 0.9));
        text = 'one four\n\nthree five four sevens\n\nsix two';
        await valueIs(s, text, `${mode}: " sevens" moved to the end of the second line`);

        // A word selected by a real double click and pressed again at once, a little aside:
        // beyond the desktop's double-click distance that press is a single one, which drags
        // the word as in a plain text area, whatever the editor would have counted itself.
        const five = await pointAt(s, 'five', 1);
        await drag(s, [five[0] + 7, five[1]], await pointAt(s, 'six two', 6, 0.9), {
          first: ['mousemove', ...five, 'click', '--repeat', 2, '--delay', 80, 1],
        });
        text = 'one four\n\nthree  four sevens\n\nsix twofive';
        await valueIs(s, text, `${mode}: "five" double-clicked and moved after "two"`);

        // A quick hand: the pointer's first move goes far from the press at once.
        await select(s, ' sevens');
        await drag(s, await pointAt(s, ' sevens', 3), await pointAt(s, 'twofive', 6, 0.9), {
          start: [-16, 4],
        });
        text = 'one four\n\nthree  four\n\nsix twofive sevens';
        await valueIs(s, text, `${mode}: " sevens" moved at a quick first move`);
      }
    },
    { timeout: 300000 },
  );

  suite.test(
    'a middle click pastes the primary selection where it is clicked, and text selected in the editor is the primary selection',
    async () => {
      const s = await page();
      await s.execute(`document.getElementById('e2e-plain')?.remove();`);
      for (const mode of MODES) {
        await editorIn(s, mode);
        // A plain text area beside the editor; "clipboard" copied to the clipboard, and then
        // "primary" selected with the keyboard.
        await s.execute(`
          const plain = document.getElementById('e2e-plain') ?? document.createElement('textarea');
          plain.id = 'e2e-plain';
          plain.style.cssText = 'position:fixed;right:40px;top:60px;width:300px;height:80px;' +
            'z-index:2147483647;font:16px monospace';
          plain.value = 'clipboard primary';
          document.body.append(plain);
          plain.focus();
          plain.setSelectionRange(0, 9);`);
        await s.waitFor(
          `return document.activeElement?.id === 'e2e-plain' &&
             document.getSelection().toString() === 'clipboard'`,
          SLOWLY,
        );
        const copied = await s.execute('return window.__e2eCopied');
        xdotool('key', 'ctrl+c');
        await s.waitFor('return window.__e2eCopied > arguments[0]', { ...SLOWLY, args: [copied] });
        xdotool('key', 'End', 'shift+ctrl+Left');
        await s.waitFor(
          `const plain = document.getElementById('e2e-plain');
           return plain.value.slice(plain.selectionStart, plain.selectionEnd) === 'primary';`,
          SLOWLY,
        );

        xdotool('mousemove', ...(await pointAt(s, 'one two', 6, 0.9)), 'click', 2);
        await valueIs(
          s,
          'one twoprimary\n\nthree four five\n\nsix seven',
          `${mode}: the primary selection pasted after "two"`,
        );
        await framesDrawn(s, 10);
        await waitInPage(
          s,
          'return document.activeElement === field() && selectedText() === ""',
          `${mode}: the editor focused with its caret after what was pasted`,
        );

        // A word selected in the editor with a double click, middle-clicked into the text area.
        xdotool('mousemove', ...(await pointAt(s, 'seven', 2)), 'click', '--repeat', 2, 1);
        await waitInPage(s, 'return selectedText() === "seven"', `${mode}: "seven" selected`);
        const plainEnd = await s.execute(`const box = document.getElementById('e2e-plain')
          .getBoundingClientRect();
          return [box.right - 20, box.top + 14];`);
        xdotool('mousemove', win.x + plainEnd[0], win.y + plainEnd[1], 'click', 2);
        await s
          .waitFor(
            `return document.getElementById('e2e-plain').value === 'clipboard primaryseven'`,
            SLOWLY,
          )
          .catch(async () => {
            const value = await s.execute(`return document.getElementById('e2e-plain').value`);
            throw new Error(`${mode}: the text area holds ${JSON.stringify(value)}`);
          });
        assert.equal(
          await inPage(s, 'return lastValue()'),
          'one twoprimary\n\nthree four five\n\nsix seven',
          `${mode}: the editor kept its text`,
        );
      }
    },
    { timeout: 300000 },
  );

  suite.test(
    'a selection dragged in a plain text area moves, and Ctrl+Z puts it back where it was',
    async () => {
      const s = await page();
      await s.execute(`document.getElementById('e2e-plain')?.remove();
        const plain = document.createElement('textarea');
        plain.id = 'e2e-plain';
        plain.style.cssText = 'position:fixed;right:40px;top:60px;width:300px;height:80px;' +
          'z-index:2147483647;font:16px monospace;padding:4px;border:1px solid';
        plain.value = 'alpha bravo charli';
        document.body.append(plain);
        plain.focus();
        plain.setSelectionRange(18, 18);`);
      const plainShows = (value, start, end, what) =>
        s
          .waitFor(
            `const plain = document.getElementById('e2e-plain');
             return plain.value === arguments[0] && plain.selectionStart === arguments[1] &&
               plain.selectionEnd === arguments[2];`,
            { ...SLOWLY, args: [value, start, end] },
          )
          .catch(async () => {
            const now = await s.execute(`const plain = document.getElementById('e2e-plain');
              return [plain.value, plain.selectionStart, plain.selectionEnd];`);
            throw new Error(`timed out waiting for ${what}; the text area shows ${now}`);
          });
      // The last letter typed, so that the text area's history holds an edit of its own.
      await plainShows('alpha bravo charli', 18, 18, 'the text area focused');
      typeText('e');
      await plainShows('alpha bravo charlie', 19, 19, 'the last letter typed');
      await s.execute(`document.getElementById('e2e-plain').setSelectionRange(6, 11);`);
      await plainShows('alpha bravo charlie', 6, 11, '"bravo" selected');
      // The screen point in the middle of the line, `index` letters into the text area's text.
      const at = async (index, past = 0) => {
        const [x, y] = await s.execute(
          `const plain = document.getElementById('e2e-plain');
           const box = plain.getBoundingClientRect();
           const context = document.createElement('canvas').getContext('2d');
           context.font = '16px monospace';
           const width = context.measureText(plain.value.slice(0, arguments[0])).width;
           return [box.left + 5 + width, box.top + 5 + 9];`,
          index,
        );
        return [Math.round(win.x + x + past), Math.round(win.y + y)];
      };
      await drag(s, await at(8), await at(19, 12));
      await plainShows('alpha charliebravo', 13, 18, '"bravo" moved to the end');
      // Where the engine leaves the selection after each step is its own affair.
      const textIs = (value, what) =>
        s
          .waitFor(`return document.getElementById('e2e-plain').value === arguments[0]`, {
            ...SLOWLY,
            args: [value],
          })
          .catch(async () => {
            const now = await s.execute(`return document.getElementById('e2e-plain').value`);
            throw new Error(`timed out waiting for ${what}; the text area holds ${now}`);
          });
      xdotool('key', 'ctrl+z');
      await textIs('alpha bravo charlie', 'Ctrl+Z to move it back');
      xdotool('key', 'ctrl+shift+z');
      await textIs('alpha charliebravo', 'Ctrl+Shift+Z to move it again');
      xdotool('key', 'ctrl+z', 'ctrl+z');
      await textIs('alpha bravo charli', 'Ctrl+Z twice to take the typed letter back as well');
    },
    { timeout: 120000 },
  );
}
