// The interface kit in the real web engine: dialog sizes and the scroll lock, docked panels and
// their handle, focus, menu placement, Escape at the end of a compose sequence, the sanitiser's
// real output, the Markdown editor and the dock reflow, measured on the fixture page that only the
// end-to-end build carries.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { framesDrawn } from '../lib/page.mjs';
import { clickAt, hasXdotool, keepKeysyms, steadyPoints, xdotool } from '../lib/real-input.mjs';
import { skip } from '../lib/runner.mjs';

const HARNESS = 'talvor://localhost/harness.html';
const KEY = {
  Backspace: '\uE003',
  Escape: '\uE00C',
  PageDown: '\uE00F',
  End: '\uE010',
  Home: '\uE011',
  ArrowLeft: '\uE012',
  ArrowRight: '\uE014',
};

function press(session, ...keys) {
  const actions = keys.flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  return session.performActions([{ type: 'key', id: 'keyboard', actions }]);
}

function mouse(session, actions) {
  return session.performActions([
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions },
  ]);
}

function mount(session, name, options = {}) {
  return session.execute('window.__harness.mount(arguments[0], arguments[1])', name, options);
}

function update(session, options) {
  return session.execute('window.__harness.update(arguments[0])', options);
}

const close = (actual, expected, what, tolerance = 1) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not ${expected}`);

/**
 * Waits until the page script `measure` answers a value that `ready` accepts and that stays the
 * same from one frame to the next (laid out and at rest), and answers it; on time-out, says what
 * it last read. A busy machine draws late, so nothing is read the moment an input was sent.
 */
async function settled(s, measure, ready, what, ...args) {
  let last = null;
  try {
    return await waitUntil(
      async () => {
        await framesDrawn(s, 1);
        const now = await s.execute(measure, ...args);
        const same = JSON.stringify(now) === JSON.stringify(last);
        last = now;
        return same && ready(now) ? now : null;
      },
      { timeout: 20000, interval: 50, what },
    );
  } catch (error) {
    throw new Error(`${error.message}; last read ${JSON.stringify(last)}`);
  }
}

/**
 * Sends input through `send` and waits until the page has seen `count` events of `type` and drawn
 * a frame after them: the work of that input (a focus move, a value kept or saved) is done then.
 */
async function delivered(s, type, count, send) {
  await s.execute(
    `const [type] = arguments;
    window.__e2eSeen ??= {};
    if (!(type in window.__e2eSeen)) {
      addEventListener(type, () => { window.__e2eSeen[type] += 1; }, true);
    }
    window.__e2eSeen[type] = 0;`,
    type,
  );
  await send();
  await s.waitFor('return window.__e2eSeen[arguments[0]] >= arguments[1]', {
    args: [type, count],
  });
  await framesDrawn(s, 1);
}

const pressed = (s, ...keys) => delivered(s, 'keyup', keys.length, () => press(s, ...keys));

export default async function register(suite, context) {
  const tests = [];
  const test = (name, fn) => tests.push({ name, fn });
  let shared = null;

  // One launch serves every kit test; the last test hands it back to the suite's clean-up.
  async function harness() {
    if (!shared) {
      const session = await context.launch(context.app);
      context.sessions.splice(context.sessions.indexOf(session), 1);
      shared = session;
      await session.navigate(HARNESS);
      await session.waitFor('return !!window.__harness', { timeout: 15000 });
    }
    return shared;
  }

  test('modal dialogs take their size, centred, at most 90 % of the window high', async (s) => {
    await mount(s, 'dialogs', { tall: true });
    const measured = await settled(
      s,
      `const out = {};
      for (const size of ['sm', 'md', 'lg', 'xl', 'wide']) {
        const dialog = document.querySelector('.harness-dialog-' + size);
        const box = dialog.querySelector('.modal-dialog-surface').getBoundingClientRect();
        const outer = dialog.getBoundingClientRect();
        out[size] = { open: dialog.open, width: box.width, height: box.height,
          middle: (outer.left + outer.right) / 2 };
      }
      return { sizes: out, width: innerWidth, height: innerHeight,
        rem: parseFloat(getComputedStyle(document.documentElement).fontSize) };`,
      (state) => Object.values(state.sizes).every((box) => box.open),
      'every dialog open and laid out',
    );
    const { sizes, width, height, rem } = measured;
    const expected = { sm: 24 * rem, md: 32 * rem, lg: 42 * rem, xl: 56 * rem, wide: 0.9 * width };
    for (const [size, box] of Object.entries(sizes)) {
      assert.equal(box.open, true, size);
      close(box.width, expected[size], `${size} width`);
      close(box.height, 0.9 * height, `${size} height of a tall body`);
      close(box.middle, width / 2, `${size} centre`);
    }
  });

  test('the page stays still under two stacked modal dialogs until both close', async (s) => {
    await mount(s, 'stacked', { first: true, second: true });
    const dialogsOpen = (n) =>
      s.waitFor('return document.querySelectorAll("dialog[open]").length === arguments[0]', {
        args: [n],
      });
    // The key has reached the page and the frames a scroll would take have been drawn.
    const pageDown = async () => {
      await s.execute(`scrollTo(0, 0);
        window.__e2eKeys = 0;
        addEventListener('keydown', () => { window.__e2eKeys += 1; }, { once: true });`);
      await press(s, KEY.PageDown);
      await s.waitFor('return window.__e2eKeys === 1');
      await framesDrawn(s);
      return s.execute('return scrollY');
    };
    await dialogsOpen(2);
    assert.equal(await pageDown(), 0, 'scrolled under two dialogs');
    await update(s, { first: false });
    await dialogsOpen(1);
    assert.equal(await pageDown(), 0, 'scrolled under the second dialog');
    await update(s, { second: false });
    await s.execute('scrollTo(0, 0)');
    await press(s, KEY.PageDown);
    await s.waitFor('return scrollY > 0');
    assert.deepEqual(
      await s.execute(
        'return [document.body.style.overflow, document.documentElement.style.overflow]',
      ),
      ['', ''],
    );
  });

  test('a confirmation focuses Cancel each time it opens; Escape answers no', async (s) => {
    await mount(s, 'confirm');
    await s.execute('window.__harness.state.ask("Delete it?")');
    await s.waitFor('return document.activeElement.textContent === "Cancel"');
    await press(s, KEY.Escape);
    await s.waitFor('return window.__harness.state.answers?.length === 1');
    await s.execute('window.__harness.state.ask("Delete it again?")');
    await s.waitFor('return document.querySelector("dialog.confirm-dialog[open]")');
    // The focus moves once the dialog has opened; it must come to Cancel again.
    await s.waitFor('return document.activeElement.textContent === "Cancel"');
    await s.click('dialog.confirm-dialog[open] .destructive-button');
    await s.waitFor('return window.__harness.state.answers?.length === 2');
    assert.deepEqual(await s.execute('return window.__harness.state.answers'), [false, true]);
  });

  const panelState = (s, ready, what) =>
    settled(
      s,
      `const host = document.querySelector('.entity-panel-host');
      const handle = host.querySelector('.entity-panel-resizer');
      return { width: host.getBoundingClientRect().width, value: Number(handle.getAttribute('aria-valuenow')),
        variable: host.parentElement.style.getPropertyValue('--entity-panel-width'),
        resizing: host.getAttribute('data-resizing'), window: innerWidth,
        writes: window.__harness.state.writes ?? [] };`,
      ready,
      what,
    );
  const resizing = (state) => state.resizing === 'true';
  const still = (state) => state.resizing === null;

  test('the docked panel: stored width, arrow keys, double-click and drag', async (s) => {
    await mount(s, 'panels', { stored: 80, first: true });
    await s.waitFor('return document.activeElement?.getAttribute("aria-label") === "first title"');
    // The stored width is read after the panel opens.
    let state = await panelState(s, (now) => now.value === 70, 'a stored 80 shown as 70 %');
    assert.equal(state.variable, '70vw');
    close(state.width, 0.7 * state.window, 'panel width');

    await s.click('.entity-panel-resizer');
    await pressed(s, KEY.ArrowLeft);
    state = await panelState(s, still, 'the panel at rest after ArrowLeft');
    assert.equal(state.value, 70, 'ArrowLeft at 70 % stays 70 %');
    await press(s, KEY.ArrowRight);
    state = await panelState(s, (now) => now.value === 68, 'the panel at 68 % after ArrowRight');
    assert.equal(state.variable, '68vw');
    close(state.width, 0.68 * state.window, 'after ArrowRight');

    const handle = await s.findElement('.entity-panel-resizer');
    const click = [
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ];
    await mouse(s, [{ type: 'pointerMove', origin: handle, x: 0, y: 0 }, ...click, ...click]);
    state = await panelState(
      s,
      (now) => now.value === 50 && now.writes.at(-1) === 50,
      'the panel at 50 % after a double-click, saved',
    );
    close(state.width, 0.5 * state.window, 'after a double-click');

    // Dragging left widens the panel by as much as the pointer moved.
    const saved = state.writes.length;
    await mouse(s, [
      { type: 'pointerMove', origin: handle, x: 0, y: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', origin: 'pointer', x: -110, y: 0, duration: 100 },
    ]);
    state = await panelState(s, resizing, 'the panel being dragged');
    close(state.width, 0.5 * state.window + 110, 'while dragging');
    await mouse(s, [{ type: 'pointerUp', button: 0 }]);
    state = await panelState(
      s,
      (now) => still(now) && now.writes.length > saved,
      'the dragged width saved',
    );
    close(state.width, 0.5 * state.window + 110, 'after the drag');
    close(state.writes.at(-1), ((0.5 * state.window + 110) / state.window) * 100, 'saved width');
    await s.releaseActions();
  });

  test('Escape during a panel drag puts the width back without saving it', async (s) => {
    await mount(s, 'panels', { stored: 50, first: true });
    const start = await panelState(s, (now) => now.width > 0, 'the panel open');
    const handle = await s.findElement('.entity-panel-resizer');
    await mouse(s, [
      { type: 'pointerMove', origin: handle, x: 0, y: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', origin: 'pointer', x: 80, y: 0, duration: 100 },
    ]);
    const dragged = await panelState(s, resizing, 'the panel being dragged');
    close(dragged.width, start.width - 80, 'while dragging right');
    await press(s, KEY.Escape);
    const cancelled = await panelState(s, still, 'the drag ended by Escape');
    close(cancelled.width, start.width, 'after Escape');
    await delivered(s, 'pointerup', 1, () => mouse(s, [{ type: 'pointerUp', button: 0 }]));
    assert.deepEqual(
      (await panelState(s, still, 'the panel at rest')).writes,
      start.writes,
      'a cancelled drag saves nothing',
    );
    assert.equal(
      await s.execute(
        'return document.querySelector("dialog.entity-panel[open]")?.getAttribute("aria-label")',
      ),
      'first panel',
      'Escape ended the drag only',
    );
    await s.releaseActions();
  });

  test('the docked panel that becomes active takes the focus on its first field', async (s) => {
    await mount(s, 'panels', { stored: 50 });
    await s.execute('document.activeElement.blur()');
    await update(s, { first: true });
    await s.waitFor('return document.activeElement?.getAttribute("aria-label") === "first title"');
    await update(s, { second: true });
    await s.waitFor('return document.activeElement?.getAttribute("aria-label") === "second title"');
    assert.deepEqual(
      await s.execute(`return [...document.querySelectorAll('dialog.entity-panel')]
        .map((panel) => [panel.getAttribute('aria-label'), panel.open, panel.dataset.panelActive])`),
      [
        ['first panel', false, 'false'],
        ['second panel', true, 'true'],
      ],
    );
  });

  test('actions menus open 4 px below, flip above near the bottom, stay inside and close on Escape', async (s) => {
    await mount(s, 'menus');
    const measure = `const menu = document.querySelector('.harness-menu-' + arguments[0]);
      const summary = menu.querySelector('summary');
      const popover = menu.querySelector('.task-actions');
      return { open: menu.querySelector('details').open, shown: popover.matches(':popover-open'),
        focused: document.activeElement === summary,
        summary: summary.getBoundingClientRect().toJSON(), box: popover.getBoundingClientRect().toJSON(),
        width: innerWidth, height: innerHeight };`;
    const placed = {};
    for (const name of ['top', 'edge', 'bottom', 'long']) {
      await s.click(`.harness-menu-${name} summary`);
      // The popover opens on the menu's toggle event, after the click, and is placed then.
      placed[name] = await settled(
        s,
        measure,
        (state) => state.open && state.shown && state.box.height > 0,
        `the ${name} menu open and placed`,
        name,
      );
      // The long menu covers its own summary, so every menu is closed as a user would: Escape.
      await press(s, KEY.Escape);
      await settled(
        s,
        measure,
        (state) => !state.open && !state.shown && state.focused,
        `the ${name} menu closed by Escape, the focus back on its summary`,
        name,
      );
    }
    const { top, edge, bottom, long } = placed;
    close(top.box.top, top.summary.bottom + 4, 'below the summary');
    close(top.box.right, top.summary.right, 'right-aligned with the summary');
    close(edge.box.right, edge.width - 8, 'kept 8 px inside the window');
    close(bottom.box.bottom, bottom.summary.top - 4, 'flipped above the summary');
    close(long.box.height, long.height - 16, 'capped at the window height less 16 px');
    close(long.box.top, 8, 'never nearer than 8 px to the top');
  });

  // The real keyboard: GTK's own input method takes a compose sequence, and the Escape that ends
  // one reaches the page as the input method's key (code 229, no key name), not as Escape.
  test('an Escape that ends a compose sequence leaves the modal dialog and the docked panel open; the next one closes them', async (s) => {
    if (!hasXdotool()) skip('xdotool is missing (scripts/install-deps installs it)');
    keepKeysyms('Multi_key');
    const fields = [
      ['the title field', '.harness-escape-title', 'return document.activeElement.value'],
      ['the visual editor', '#harness-escape-editor', 'return document.activeElement.textContent'],
    ];
    for (const docked of [false, true]) {
      for (const [name, field, typed] of fields) {
        const where = `${name} of the ${docked ? 'docked panel' : 'modal dialog'}`;
        const seen = () => s.execute('return JSON.stringify(window.__harness.state)').catch(String);
        // What the page saw, beside a step that timed out.
        const step = (what, waiting) =>
          waiting.catch(async (error) => {
            throw new Error(`${where}, ${what}: ${error.message}; the page saw ${await seen()}`);
          });
        await mount(s, 'escape', { docked });
        const win = await s.windowRect();
        // Both fields measured: the editor loads late the first time and then moves the field above.
        const points = await steadyPoints(
          s,
          win,
          fields.map(([, selector]) => selector),
        );
        clickAt(points[fields.findIndex(([, selector]) => selector === field)]);
        await step(
          'the click to focus it',
          s.waitFor('return document.activeElement?.matches(arguments[0])', {
            args: [field],
            timeout: 15000,
          }),
        );
        // The letter after the sequence shows once the Escape before it is done with.
        xdotool('key', 'Multi_key', 'Escape', 'x');
        await step('the letter after it', s.waitFor(`${typed} === 'x'`, { timeout: 15000 }));
        await framesDrawn(s, 2);
        const { open, escapes } = await s.execute(
          'return { open: !!document.querySelector("dialog[open]"), escapes: window.__harness.state.escapes };',
        );
        // The engine hands the page that Escape as the input method's (key code 229).
        assert.ok(
          escapes?.some(({ composing, code }) => composing || code === 229),
          `${where}: the page saw no key of a composition: ${JSON.stringify(escapes)}`,
        );
        assert.ok(
          open,
          `${where} stays open after the sequence's Escape; the page saw ${await seen()}`,
        );
        xdotool('key', 'Escape');
        await step(
          'the next Escape to close it',
          s.waitFor('return window.__harness.state.closed?.length === 1', { timeout: 15000 }),
        );
      }
    }
  });

  test("the sanitiser's real output keeps injected markup inert", async (s) => {
    const noteImage = '/api/note-images/0190a5b2-7c3d-7e4f-8a9b-0123456789ab';
    const attacks = [
      'a <script>window.__pwned = 1</script> b<br/>c',
      '<img src=x onerror="window.__pwned = 2">',
      '[x](javascript:window.__pwned=3) <javascript:alert(1)> [y](JaVaScRiPt:alert(1)) [z](data:text/html,x)',
      '[x](https://example.com "a\\" onmouseover=\\"window.__pwned=4")',
      `![q" onerror="window.__pwned=5](${noteImage}) ![o](https://images.example/x.png)`,
      '| "><img src=x onerror=window.__pwned=6> | b |\n|---|:-:|\n| <svg onload=window.__pwned=7> | 2 |',
      '<a href="javascript:alert(1)">raw</a> <iframe src="https://frames.example"></iframe>',
      '[mail](mailto:me@example.com)',
    ].join('\n\n');
    await mount(s, 'markdown', { value: attacks });
    // Drawn, and every image has loaded or failed (an injected handler would have run by then).
    await s.waitFor(`const root = document.querySelector('.markdown-content');
      return root?.querySelector('a[href^="mailto:"]') != null
        && [...root.querySelectorAll('img')].every((img) => img.complete);`);
    const found = await s.execute(`const root = document.querySelector('.markdown-content');
      const all = [...root.querySelectorAll('*')];
      return {
        pwned: window.__pwned ?? null,
        tags: [...new Set(all.map((element) => element.localName))].sort(),
        handlers: all.flatMap((element) => [...element.attributes].map((a) => a.name)).filter((name) => name.startsWith('on')),
        links: [...root.querySelectorAll('a')].map((a) => [a.getAttribute('href'), a.target, a.rel, a.title]),
        image: [...root.querySelectorAll('img')].map((img) => [img.getAttribute('src'), img.dataset.noteImage, img.alt, img.loading, img.decoding]),
        table: [...root.querySelectorAll('.markdown-table-scroll')].map((region) => [region.getAttribute('role'), region.tabIndex, region.getAttribute('aria-label')]),
        breaks: root.querySelectorAll('br').length,
        text: root.textContent,
      };`);
    assert.equal(found.pwned, null, 'injected script ran');
    assert.deepEqual(found.handlers, []);
    assert.deepEqual(found.tags, [
      'a',
      'br',
      'div',
      'img',
      'p',
      'table',
      'tbody',
      'td',
      'th',
      'thead',
      'tr',
    ]);
    assert.deepEqual(found.links, [
      ['https://example.com', '_blank', 'noreferrer noopener', 'a" onmouseover="window.__pwned=4'],
      ['mailto:me@example.com', '_blank', 'noreferrer noopener', ''],
    ]);
    assert.deepEqual(found.image, [
      [noteImage, noteImage.slice(-36), 'q" onerror="window.__pwned=5', 'lazy', 'async'],
    ]);
    assert.deepEqual(found.table, [['region', 0, '"><img src=x onerror=window.__pwned=6> / b']]);
    assert.equal(found.breaks, 1);
    for (const shown of ['<script>window.__pwned = 1</script>', '<iframe src=', '<svg onload=']) {
      assert.ok(found.text.includes(shown), `"${shown}" is not shown as text`);
    }
  });

  const editorValue = 'Intro with __strong__ and *em*\n\n* first\n* second\n\nSetext\n======\n';

  test('the editor gives untouched Markdown back as it came after a real edit is undone', async (s) => {
    await mount(s, 'editor', { value: editorValue });
    await s.waitFor('return document.querySelector("#harness-editor")', { timeout: 15000 });
    await s.click('#harness-editor');
    await press(s, 'x');
    await s.waitFor('return window.__harness.state.changes?.length === 1');
    await press(s, KEY.Backspace);
    await s.waitFor('return window.__harness.state.changes?.length === 2');
    const [typed, undone] = await s.execute('return window.__harness.state.changes');
    assert.notEqual(typed, editorValue);
    assert.match(typed, /^Intro with \*\*strong\*\* and \*em\*/);
    assert.equal(undone, editorValue);
  });

  test("the editor's toolbar moves over its enabled tools by keyboard and keeps the editor's focus", async (s) => {
    await mount(s, 'editor', { value: 'Plain text' });
    await s.waitFor('return document.querySelector("#harness-editor")', { timeout: 15000 });
    const focused = () => s.execute('return document.activeElement.getAttribute("aria-label")');
    await s.waitFor('return document.querySelector(".editor-style-select:enabled")');
    await s.execute('document.querySelector(".editor-style-select").focus()');
    assert.equal(await focused(), 'Text style');
    const moves = [];
    for (const key of ['ArrowRight', 'ArrowRight', 'End', 'Home', 'ArrowLeft', 'ArrowRight']) {
      await pressed(s, KEY[key]);
      moves.push(`${key} ${await focused()}`);
    }
    // Undo and Redo are unavailable in an untouched document, so they are passed over.
    assert.deepEqual(moves, [
      'ArrowRight Bold',
      'ArrowRight Italic',
      'End Insert table',
      'Home Text style',
      'ArrowLeft Insert table',
      'ArrowRight Text style',
    ]);
    assert.deepEqual(
      await s.execute(`return [...document.querySelectorAll('.markdown-toolbar select, .markdown-toolbar [data-tool]')]
        .filter((tool) => tool.tabIndex === 0).map((tool) => tool.getAttribute('aria-label'))`),
      ['Text style'],
      'one tab stop',
    );

    await s.click('#harness-editor');
    await s.click('.markdown-toolbar [data-tool="bold"]');
    const bold = await settled(
      s,
      `return [document.activeElement.id,
        document.querySelector('[data-tool="bold"]').getAttribute('aria-pressed')]`,
      ([, pressedNow]) => pressedNow === 'true',
      'Bold pressed',
    );
    assert.equal(bold[0], 'harness-editor', 'the editor keeps the focus');
  });

  test('a card grid glides from its old to its new places as the dock opens and closes', async (s) => {
    await mount(s, 'reflow', { open: false, cards: 9 });
    const PLACES = `const grid = document.querySelector('.harness-card-grid');
      const place = (element) => {
        const box = element.getBoundingClientRect(), origin = grid.getBoundingClientRect();
        return [box.left - origin.left, box.top - origin.top, box.width];
      };`;
    for (const open of [true, false]) {
      const what = open ? 'opening' : 'closing';
      // The places before, measured on a drawn frame; the places at the transition's start are
      // caught in its transitionstart event.
      await s.executeAsync(
        `const [open, done] = arguments;
        ${PLACES}
        const shell = document.querySelector('.desktop-panel-shell');
        const cards = [...grid.children];
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const seen = (window.__e2eReflow = {
            before: { cards: cards.map(place), height: grid.getBoundingClientRect().height },
            during: null,
          });
          const onStart = (event) => {
            if (event.target !== shell) return;
            shell.removeEventListener('transitionstart', onStart);
            const animations = document.getAnimations();
            for (const animation of animations) { animation.pause(); animation.currentTime = 0; }
            const first = cards.map(place);
            for (const animation of animations) animation.play();
            const timing = cards[0].getAnimations()[0]?.effect.getTiming();
            seen.during = {
              positions: cards.map((card) => card.style.position),
              targets: cards.map((card) => [card.style.left, card.style.top, card.style.width].map(parseFloat)),
              first,
              heights: grid.getAnimations().map((animation) =>
                animation.effect.getKeyframes().map((frame) => parseFloat(frame.height))),
              timing: timing && [timing.duration, timing.easing],
            };
          };
          shell.addEventListener('transitionstart', onStart);
          window.__harness.update({ open });
          done(null);
        }));`,
        open,
      );
      const { before, during } = await waitUntil(
        () => s.execute('return window.__e2eReflow.during && window.__e2eReflow'),
        {
          timeout: 20000,
          interval: 50,
          what: `${what}: the shell's columns to start a transition`,
        },
      );
      // Over: the shell's transition and every animation have ended, and the cards and the grid
      // are laid out by the grid again, without a style of the glide left on them.
      const after = await settled(
        s,
        `${PLACES}
        const cards = [...grid.children];
        return { cards: cards.map(place), height: grid.getBoundingClientRect().height,
          running: document.getAnimations().length,
          styles: cards.map((card) => card.getAttribute('style') ?? ''),
          grid: grid.getAttribute('style') ?? '' };`,
        (now) =>
          now.running === 0 &&
          now.styles.every((style) => !/position|left|top|width|margin/.test(style)) &&
          !/height|position/.test(now.grid),
        `${what}: the glide over and its styles gone`,
      );
      assert.notDeepEqual(before.cards, after.cards, `${what}: the cards did not move`);
      assert.deepEqual(during.positions, Array(9).fill('absolute'));
      assert.deepEqual(during.timing, [320, 'cubic-bezier(0.2, 0, 0, 1)']);
      assert.equal(during.heights.length, 1, `${what}: one animation of the grid`);
      close(during.heights[0][0], before.height, `${what}: the grid's height starts`);
      close(during.heights[0][1], after.height, `${what}: the grid's height ends`);
      for (let index = 0; index < 9; index += 1) {
        for (let axis = 0; axis < 3; axis += 1) {
          close(
            during.first[index][axis],
            before.cards[index][axis],
            `${what}: card ${index} starts`,
          );
          close(
            during.targets[index][axis],
            after.cards[index][axis],
            `${what}: card ${index} ends`,
          );
        }
      }
    }
  });

  for (const [index, { name, fn }] of tests.entries()) {
    suite.test(`kit: ${name}`, async () => {
      try {
        await fn(await harness());
      } finally {
        if (index === tests.length - 1 && shared) context.sessions.push(shared);
      }
    });
  }
}
