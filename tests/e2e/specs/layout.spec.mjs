// What the window draws, as a user sees it: every module, editor, dialog, menu and popover, with
// its panels open, in the light and the dark theme, at the default window size, at the smallest
// the window allows and maximised. Every visible button must take a click at its centre, every
// open dialog must be taller than its title, nothing overflows sideways, rendered Markdown keeps
// its look, and the wheel turned to the end of every scrolling region (and past it) moves that
// region only: the shell, headers and footers stay put. First an edited task left with Escape is
// discarded by a real click on the "Save your changes?" dialog. A second test opens each screen
// first after a restart and compares what it draws with the same screen opened after all others.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { newId } from '../lib/device.mjs';
import { ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import { WebDriverError } from '../lib/webdriver.mjs';
import {
  SYNC_UP_TO_DATE as UP_TO_DATE,
  present,
  signInWithPassword,
  waitForSyncStatus,
} from '../lib/workspace.mjs';

// The window's size at first start, its minimum size and a maximised window; both themes are
// looked at in the first two.
const SIZES = [
  { name: 'default', width: 1110, height: 760, themes: [false, true] },
  { name: 'smallest', width: 860, height: 600, themes: [false, true] },
  { name: 'maximised', width: 1600, height: 1000, themes: [false] },
];

const PAGE_HELPERS = `
  const buttonNamed = (root, text) => [...(root ?? document).querySelectorAll('button, summary')]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === text) ?? null;
  const openDialog = (name) => [...document.querySelectorAll('dialog[open]')]
    .find((dialog) => dialog.getAttribute('aria-label') === name ||
      dialog.querySelector('h1, h2')?.textContent.trim() === name) ?? null;
  const setValue = (input, value) => {
    const prototype = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
    Object.getOwnPropertyDescriptor(prototype.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
  // Transitions and slides have ended (spinners run for ever and do not count).
  const settled = () => document.getAnimations().every((animation) =>
    animation.playState !== 'running' ||
    animation.effect?.getComputedTiming().endTime === Infinity);
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

// Reads what is drawn and answers every fault found, each as one line of text.
const PROBE = `
  const faults = [];
  const describe = (element) => {
    const name = (element.getAttribute('aria-label') ?? element.textContent ?? '')
      .replace(/\\s+/g, ' ').trim().slice(0, 40);
    const classes = typeof element.className === 'string' ? element.className.split(' ')[0] : '';
    return element.localName + (classes ? '.' + classes : '') + (name ? ' "' + name + '"' : '');
  };
  const width = innerWidth;
  const height = innerHeight;
  const page = document.scrollingElement;
  if (page.scrollHeight > height + 1 || page.scrollTop !== 0)
    faults.push('the page scrolls: ' + page.scrollHeight + ' px high in a ' + height + ' px window');
  if (page.scrollWidth > width + 1)
    faults.push('the page overflows sideways: ' + page.scrollWidth + ' px in ' + width + ' px');
  // Regions scroll up and down; one that scrolls sideways hides what lies past its edge (code
  // blocks, Markdown tables and text fields excepted: they keep their lines whole).
  for (const region of document.querySelectorAll('body *')) {
    if (region.clientWidth === 0 || region.scrollWidth <= region.clientWidth + 1) continue;
    if (!/(auto|scroll)/.test(getComputedStyle(region).overflowX)) continue;
    if (region.closest('pre, .markdown-table-scroll, .ProseMirror, textarea, input')) continue;
    if (!region.checkVisibility({ checkVisibilityCSS: true })) continue;
    faults.push(describe(region) + ' scrolls sideways: ' + region.scrollWidth + ' px in ' +
      region.clientWidth + ' px');
  }
  // The window's content area holds the whole workspace: were it to scroll, the wheel would move
  // the sidebar and the title bar's neighbours with everything else.
  for (const selector of ['.desktop-content', '.talvor-shell']) {
    const area = document.querySelector(selector);
    if (area && area.scrollHeight > area.clientHeight + 1)
      faults.push(selector + ' scrolls: ' + area.scrollHeight + ' px of content in ' + area.clientHeight + ' px');
    if (area && area.scrollWidth > area.clientWidth + 1)
      faults.push(selector + ' overflows sideways');
  }

  const shown = (element) => {
    if (!element.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) return false;
    const box = element.getBoundingClientRect();
    return box.width >= 4 && box.height >= 4;
  };
  // The part of the element left by its scrolling ancestors: what they scrolled away is not a
  // fault, what any other ancestor cuts off is.
  const visibleBox = (element) => {
    let { left, top, right, bottom } = element.getBoundingClientRect();
    for (let parent = element.parentElement; parent; parent = parent.parentElement) {
      const style = getComputedStyle(parent);
      if (!/(auto|scroll)/.test(style.overflowX + style.overflowY)) continue;
      const scrolls = parent.scrollHeight > parent.clientHeight + 1 ||
        parent.scrollWidth > parent.clientWidth + 1;
      if (!scrolls) continue;
      const clip = parent.getBoundingClientRect();
      left = Math.max(left, clip.left);
      top = Math.max(top, clip.top);
      right = Math.min(right, clip.right);
      bottom = Math.min(bottom, clip.bottom);
    }
    return right - left >= 2 && bottom - top >= 2 ? { left, top, right, bottom } : null;
  };

  // What lies on top takes the clicks: the top modal dialog, else the assistant's panel, else the
  // open menus and popovers; only that layer is looked at then.
  const modals = [...document.querySelectorAll('dialog:modal')];
  const overlays = modals.length
    ? [modals.at(-1)]
    : [...document.querySelectorAll(
        '.quick-assistant-panel[data-panel-open="true"], .notification-center-panel[data-state="open"]')];
  const menus = [...document.querySelectorAll(
    ':popover-open, details.task-actions-menu[open] > .task-actions, details.profile-menu[open] > :not(summary)')];
  const scopes = overlays.length ? overlays : menus.length ? menus : [document];
  // Floating and sticky parts may pass over content that scrolls out from under them.
  const floating = (element) => {
    for (let node = element; node && node !== document.body; node = node.parentElement) {
      if (/fixed|sticky/.test(getComputedStyle(node).position)) return true;
    }
    return false;
  };
  const scrollsFurther = (element) => {
    for (let node = element.parentElement; node; node = node.parentElement) {
      if (!/(auto|scroll)/.test(getComputedStyle(node).overflowY)) continue;
      if (node.scrollTop + node.clientHeight < node.scrollHeight - 1) return true;
    }
    return false;
  };
  const buttons = scopes.flatMap((scope) =>
    [...scope.querySelectorAll('button, summary, [role="button"]')]);
  for (const button of buttons) {
    if (!shown(button) || button.closest('[inert]')) continue;
    if (button.closest('details:not([open])') && !button.matches('summary')) continue;
    const box = visibleBox(button);
    if (!box) continue;
    const x = (box.left + box.right) / 2;
    const y = (box.top + box.bottom) / 2;
    if (x < 0 || y < 0 || x >= width || y >= height) {
      faults.push(describe(button) + ' lies outside the window');
      continue;
    }
    const hit = document.elementFromPoint(x, y);
    if (hit && !button.contains(hit) && floating(hit) && !floating(button) && scrollsFurther(button))
      continue;
    // What is left of a button at a scroller's edge may centre on the scroller's own border or
    // scroll bar; it is cut off only where the scroller cannot scroll to it.
    if (hit && hit !== button && hit.contains(button) &&
      /(auto|scroll)/.test(getComputedStyle(hit).overflowX + getComputedStyle(hit).overflowY)) {
      const own = button.getBoundingClientRect();
      const clip = hit.getBoundingClientRect();
      if ((own.left < clip.left - 1 || own.right > clip.right + 1) && hit.scrollWidth <= hit.clientWidth + 1)
        faults.push(describe(button) + ' is cut off at the side of ' + describe(hit));
      continue;
    }
    if (!hit || !(button.contains(hit) || hit.closest('label')?.contains(button)))
      faults.push(describe(button) + ' is covered by ' + (hit ? describe(hit) : 'nothing'));
  }

  for (const dialog of document.querySelectorAll('dialog[open]')) {
    if (!shown(dialog) && dialog.getBoundingClientRect().height < 4) {
      if (dialog.querySelector('h1, h2')) faults.push(describe(dialog) + ' is drawn empty');
      continue;
    }
    const title = dialog.querySelector('h1, h2');
    if (!title) continue;
    const outer = dialog.getBoundingClientRect();
    const inner = title.getBoundingClientRect();
    if (outer.height <= inner.height + 8)
      faults.push(describe(dialog) + ' is ' + Math.round(outer.height) + ' px high, no taller than its title');
    if (outer.bottom > height + 1 || outer.right > width + 1 || outer.top < -1 || outer.left < -1)
      faults.push(describe(dialog) + ' reaches outside the window');
  }

  for (const root of scopes.flatMap((scope) =>
    [...scope.querySelectorAll('.markdown-content, .note-visual-content')])) {
    if (!shown(root)) continue;
    const body = parseFloat(getComputedStyle(root).fontSize);
    for (const heading of root.querySelectorAll('h1, h2, h3')) {
      if (parseFloat(getComputedStyle(heading).fontSize) <= body)
        faults.push('a Markdown ' + heading.localName + ' is drawn no larger than its text');
    }
    for (const item of root.querySelectorAll('ul > li, ol > li')) {
      if (item.querySelector(':scope > input[type="checkbox"]')) continue;
      const style = getComputedStyle(item);
      if (style.display !== 'list-item' || style.listStyleType === 'none')
        faults.push('a Markdown list item has no marker');
    }
    for (const code of root.querySelectorAll('code')) {
      if (!/mono/i.test(getComputedStyle(code).fontFamily))
        faults.push('Markdown code is not drawn in a monospace face');
    }
  }
  // Text cut off: a box that hides what overflows it and shows no ellipsis for it, or a field too
  // narrow for its own placeholder.
  for (const scope of scopes) {
    for (const element of scope.querySelectorAll('*')) {
      if (![...element.childNodes].some((node) => node.nodeType === 3 && node.data.trim())) continue;
      const style = getComputedStyle(element);
      if (!/hidden|clip/.test(style.overflowX) || element.scrollWidth <= element.clientWidth + 1) continue;
      if (element.clientWidth <= 2 || !shown(element)) continue;
      // An ellipsis is drawn for a block's own lines, not for a flex or grid box's items.
      if (style.textOverflow === 'ellipsis' && !/flex|grid/.test(style.display)) continue;
      faults.push(describe(element) + ' is cut off: ' + element.scrollWidth + ' px of text in ' +
        element.clientWidth + ' px');
    }
    // What is said nowhere else (the week's dates, a chosen format) wraps: no ellipsis either,
    // which the engine leaves out of the scroll width; one line is measured as drawn.
    for (const element of scope.querySelectorAll('.week-range h2, .regional-fields .searchable-select-value')) {
      if (!shown(element)) continue;
      const style = getComputedStyle(element);
      const context = document.createElement('canvas').getContext('2d');
      context.font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(' ');
      const oneLine = /nowrap|pre/.test(style.whiteSpace) ? context.measureText(element.textContent).width : 0;
      const needed = Math.max(element.scrollWidth, oneLine);
      if (needed > element.clientWidth + 1)
        faults.push(describe(element) + ' is cut off: ' + Math.round(needed) + ' px of text in ' +
          element.clientWidth + ' px');
    }
    for (const input of scope.querySelectorAll('input[placeholder]')) {
      if (input.value || !input.placeholder || !shown(input)) continue;
      const style = getComputedStyle(input);
      const context = document.createElement('canvas').getContext('2d');
      context.font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(' ');
      const needed = context.measureText(input.placeholder).width;
      const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      if (needed > room + 1)
        faults.push('the placeholder "' + input.placeholder + '" is cut off: ' + Math.round(needed) +
          ' px in ' + Math.round(room) + ' px');
    }
  }

  // A word broken across lines because its box is narrower than the word (code, fields and
  // words longer than any box should have to hold excepted).
  const range = document.createRange();
  for (const scope of scopes) {
    const walker = document.createTreeWalker(scope, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (!parent || parent.closest('pre, code, textarea, input, [aria-hidden="true"]')) continue;
      if (!/\\S/.test(node.data) || !shown(parent)) continue;
      for (const word of node.data.matchAll(/[^\\s\\-\\u2013\\u2014\\/]{2,24}/g)) {
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        const lines = new Set([...range.getClientRects()].filter((box) => box.width > 0)
          .map((box) => Math.round(box.top)));
        if (lines.size > 1) faults.push('"' + word[0] + '" is broken across lines in ' + describe(parent));
      }
    }
  }

  // An editor's properties end with their last property: laid out afresh, the section must not
  // keep an empty band under it (WebKit once sized a flex column around a fieldset with a legend
  // as if the legend took a second line).
  for (const scope of scopes) {
    for (const section of scope.querySelectorAll('.note-properties')) {
      if (!shown(section)) continue;
      section.style.display = 'none';
      void section.offsetHeight;
      section.style.display = '';
      // Under the last property, and inside a property that is a fieldset under its own content.
      const bandUnder = (box) => {
        const last = [...box.children].filter((child) => child.getClientRects().length).at(-1);
        return last ? box.getBoundingClientRect().bottom - last.getBoundingClientRect().bottom : 0;
      };
      for (const box of [section, ...section.querySelectorAll(':scope > fieldset')]) {
        const band = bandUnder(box);
        if (band > 1)
          faults.push(describe(box) + ' keeps an empty band of ' + Math.round(band) + ' px');
      }
    }
  }

  // The week reads in day order: left to right across the columns, then down, each day under the
  // one a row before it and never starting above the day before it.
  const week = document.querySelector('.week-grid[data-masonry="true"]');
  if (week && shown(week)) {
    const days = [...week.querySelectorAll(':scope > .week-day')].map((day) => ({
      name: day.getAttribute('aria-label'),
      box: day.getBoundingClientRect(),
    }));
    const columns = [...new Set(days.map((day) => Math.round(day.box.left)))].sort((a, b) => a - b);
    days.forEach((day, index) => {
      const column = columns.indexOf(Math.round(day.box.left));
      const above = days[index - columns.length];
      if (column !== index % columns.length)
        faults.push(day.name + ' stands in column ' + (column + 1) + ' of the week, not ' +
          ((index % columns.length) + 1));
      else if (above && day.box.top < above.box.bottom - 1)
        faults.push(day.name + ' does not stand under ' + above.name + ' in the week');
      else if (index > 0 && day.box.top < days[index - 1].box.top - 1)
        faults.push(day.name + ' starts above ' + days[index - 1].name + ' in the week');
    });
  }
  return [...new Set(faults)];
`;

// The wheel, turned to the end of a region and past it, must move that region only. Marks every
// region that scrolls up and down in the top layer and answers where to turn the wheel for each;
// records where the parts that never scroll are (the shell, the title bar, headers and footers
// outside any scrolling region).
const WHEEL_REGIONS = `
  const modals = [...document.querySelectorAll('dialog:modal')];
  const panel = document.querySelector('.quick-assistant-panel[data-panel-open="true"]');
  const scope = modals.at(-1) ?? panel ?? document;
  const scrolls = (element) => /(auto|scroll)/.test(getComputedStyle(element).overflowY) &&
    element.scrollHeight > element.clientHeight + 1;
  const regions = [];
  for (const element of scope.querySelectorAll('*')) {
    if (!scrolls(element) || element.clientHeight < 40 || element.matches('textarea')) continue;
    if (!element.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
    // The wheel goes to the innermost scroller under the pointer: a point is taken where that is
    // the region itself (not a code block, a text field or a list inside it).
    const box = element.getBoundingClientRect();
    const top = Math.max(box.top, 0);
    const bottom = Math.min(box.bottom, innerHeight);
    const owner = (hit) => {
      for (let node = hit; node; node = node.parentElement) {
        if (node === element) return true;
        const style = getComputedStyle(node);
        if (/(auto|scroll)/.test(style.overflowX + style.overflowY) || node.matches('input, textarea, select'))
          return false;
      }
      return false;
    };
    const point = [[0.5, 0.5], [0.5, 0.25], [0.5, 0.75], [0.1, 0.5], [0.9, 0.5], [0.1, 0.15], [0.9, 0.85]]
      .map(([fx, fy]) => [Math.round(box.left + box.width * fx), Math.round(top + (bottom - top) * fy)])
      .find(([px, py]) => owner(document.elementFromPoint(px, py)));
    if (!point) continue;
    const [x, y] = point;
    element.setAttribute('data-e2e-wheel', String(regions.length));
    regions.push({ x, y, name: element.localName + '.' + String(element.className).split(' ')[0] });
  }
  const fixedParts = [...document.querySelectorAll(
    '.talvor-shell, .talvor-shell > .sidebar, .desktop-titlebar, .dialog-header, .editor-footer, ' +
    '.chat-footer, .ai-session-sidebar, .page-header, .overview-header')]
    .filter((part) => part.checkVisibility());
  const where = (part) => { const box = part.getBoundingClientRect(); return [box.x, box.y, box.width, box.height].join(); };
  window.__e2eFixedParts = fixedParts.map((part) => [part, where(part)]);
  window.__e2eWhere = where;
  return regions;
`;

// Answers "end" or "more" once the region has stopped moving (the wheel scrolls smoothly).
const SCROLL_SETTLED = `
  const region = document.querySelector('[data-e2e-wheel="' + arguments[0] + '"]');
  if (!region) return 'end';
  const at = region.scrollTop;
  const same = window.__e2eScrollAt === at;
  window.__e2eScrollAt = at;
  window.__e2eScrollSame = same ? (window.__e2eScrollSame ?? 0) + 1 : 0;
  if (window.__e2eScrollSame < 3) return false;
  window.__e2eScrollAt = undefined;
  return region.scrollTop + region.clientHeight >= region.scrollHeight - 2 ? 'end' : 'more';
`;

// What moved that must not have: a part outside the region turned (the shell, a header or footer),
// or a box that clips its overflow and so has no scroll bar to bring it back. Then puts the
// region back at its top.
const WHEEL_MOVED = `
  const [index] = arguments;
  const region = document.querySelector('[data-e2e-wheel="' + index + '"]');
  const faults = [];
  for (const [part, was] of window.__e2eFixedParts) {
    if (region?.contains(part)) continue;
    if (part.isConnected && window.__e2eWhere(part) !== was)
      faults.push(part.localName + '.' + String(part.className).split(' ')[0] + ' moved');
  }
  for (const element of document.querySelectorAll('body *')) {
    if (!element.scrollTop && !element.scrollLeft) continue;
    const style = getComputedStyle(element);
    if (/(auto|scroll)/.test(style.overflowY + style.overflowX) || element.matches('input, textarea'))
      continue;
    faults.push(element.localName + '.' + String(element.className).split(' ')[0] +
      ' was scrolled (' + element.scrollTop + ' px) though it cannot scroll');
  }
  if (region) region.scrollTop = 0;
  return faults;
`;

const today = () => new Date().toISOString().slice(0, 10);

const MARKDOWN = [
  '# Plan',
  '',
  'Some **bold** text and `inline code`.',
  '',
  '## Steps',
  '',
  '- first item',
  '- second item',
  '',
  '1. one',
  '2. two',
  '',
  '> quoted',
].join('\n');

// A module is there once the title bar names it and its screen has loaded.
const module = (name, command, title, extra = 'true') => ({
  name,
  command,
  ready: `return document.querySelector('.desktop-titlebar-title')?.textContent === ${JSON.stringify(title)} &&
    !document.querySelector('main#content .content-progress') && (() => { ${extra.startsWith('return') ? extra : 'return ' + extra} })()`,
});

// A step that clicks the named button inside `selector` once a person could.
const clickWhenShown = (selector, name) => ({
  click: `return buttonNamed(document.querySelector(${JSON.stringify(selector)}), ${JSON.stringify(name)})`,
  what: name,
});

const CHOOSE_EDIT = clickWhenShown('.list-board .task-row details.task-actions-menu', 'Edit task');
// In a narrow window the filters, the List picker among them, sit folded behind their toggle,
// which a person opens first.
const FILTERS_SHOWN = `
  const trigger = document.querySelector('.searchable-select-trigger[aria-label="List"]');
  if (!trigger) return false;
  if (trigger.closest('[inert]') === null && trigger.getClientRects().length > 0) return true;
  const toggle = trigger.closest('.page-header')?.querySelector('.page-filters-toggle');
  if (toggle && !toggle.hidden && toggle.getAttribute('aria-expanded') !== 'true' && settled())
    toggle.click();
  return false;`;
const LIST_PICKER = {
  click: `return document.querySelector('.searchable-select-trigger[aria-label="List"]')`,
  what: 'the List picker',
};

// Two frames: the form has drawn what was typed, and a key pressed next meets its new state.
const DRAWN =
  'return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));';

// Every screen and state a user meets, with how to open it, what shows it is there, and how to
// leave it. `command` runs a menu command; `script` runs in the page; `click` clicks what its page
// script answers once a person could, as does a step of `then` that is such a click (the others
// are page conditions that do their part); `ready` is a page condition.
const STATES = [
  module('dashboard', 'dashboard', 'Overview'),
  {
    name: 'dashboard with a task open',
    command: 'dashboard',
    then: [
      {
        click: `return document.querySelector('.overview-widget-card .task-row-title')`,
        what: 'the title of a task in a widget',
      },
    ],
    ready: present('dialog[open] .markdown-content'),
    leave: 'Escape',
  },
  module('tasks board', 'tasks', 'Tasks', present('.list-board .task-row')),
  {
    name: 'task row menu',
    script: `document.querySelector('.list-board .task-row details.task-actions-menu').open = true;`,
    ready: present('.list-board details.task-actions-menu[open] .task-menu-item'),
    leave: `document.querySelector('.list-board .task-row details.task-actions-menu').open = false;`,
  },
  {
    name: 'task details',
    click: `return document.querySelector('.list-board .task-row-title')`,
    ready: present('dialog[open] .markdown-content'),
    leave: 'Escape',
  },
  {
    name: 'new task editor',
    command: 'new-task',
    ready: present('.task-editor-dialog[open] form .editor-footer'),
    leave: 'Escape',
  },
  {
    name: 'task editor with its Markdown',
    script: `document.querySelector('.list-board .task-row details.task-actions-menu').open = true;`,
    then: [CHOOSE_EDIT],
    ready: present('.task-editor-dialog[open] .note-visual-content h1'),
    leave: 'Escape',
  },
  {
    name: 'save your changes',
    script: `document.querySelector('.list-board .task-row details.task-actions-menu').open = true;`,
    then: [
      CHOOSE_EDIT,
      `const input = document.querySelector('.task-editor-dialog[open] form input[type=text]');
      if (!input) return false;
      input.focus();
      setValue(input, input.value + ' changed');
      return true;`,
      DRAWN,
    ],
    key: 'Escape',
    ready: present('dialog.unsaved-changes-dialog[open]'),
    leave: `buttonNamed(document.querySelector('dialog.unsaved-changes-dialog[open]'),
      'Discard changes')?.click();`,
  },
  {
    name: 'tasks week',
    click: `return buttonNamed(document, 'Week layout')`,
    ready: present('.week-grid'),
  },
  {
    name: 'week with a task open',
    click: `return document.querySelector('.week-grid .task-row-title')`,
    ready: present('dialog[open] .markdown-content'),
    leave: 'Escape',
  },
  {
    name: 'week with a new task editor',
    then: [
      `const create = document.querySelector('.week-grid .week-create-task');
       if (!create || create.disabled || !settled()) return false;
       create.click();
       return true;`,
    ],
    ready: present('.task-editor-dialog[open] form .editor-footer'),
    leave: 'Escape',
  },
  {
    name: 'tasks calendar',
    click: `return buttonNamed(document, 'Calendar layout')`,
    ready: present('.calendar-day'),
    leave: `buttonNamed(document, 'List layout').click();`,
  },
  module('notes', 'notes', 'Notes', present('.note-open')),
  {
    name: 'note reader',
    click: `return document.querySelector('.note-open')`,
    ready: present('dialog[open] .markdown-content h1'),
    leave: 'Escape',
  },
  {
    name: 'new note editor',
    command: 'new-note',
    ready: present('dialog[open] .note-visual-content'),
    leave: 'Escape',
  },
  module('documents', 'documents', 'Documents', present('.note-open')),
  {
    name: 'new document editor',
    command: 'new-document',
    ready: present('dialog[open] .note-visual-content'),
    leave: 'Escape',
  },
  module('routines', 'routines', 'Routines', present('.routine-row-title')),
  {
    name: 'routine details',
    click: `return document.querySelector('.routine-row-title')`,
    ready: present('dialog[open].routine-details, dialog[open] .routine-details'),
    leave: 'Escape',
  },
  {
    name: 'new routine editor',
    command: 'new-routine',
    ready: present(
      '.task-editor-dialog[open] form .editor-footer, dialog[open] form .editor-footer',
    ),
    leave: 'Escape',
  },
  module('reminders', 'reminders', 'Reminders'),
  {
    name: 'reminder details',
    click: `return document.querySelector('.reminder-card .note-open')`,
    ready: present('dialog[open] .markdown-content'),
    leave: 'Escape',
  },
  {
    name: 'new reminder editor',
    command: 'new-reminder',
    ready: present('dialog[open] .editor-footer'),
    leave: 'Escape',
  },
  module('chat', 'chat', 'Chat', present('.chat-messages .message-view')),
  module('account settings', 'account', 'Account settings'),
  module('API & MCP', 'api-keys', 'API & MCP'),
  module('guide', 'guide', 'Talvor guide'),
  {
    name: 'list picker',
    command: 'tasks',
    then: [FILTERS_SHOWN, LIST_PICKER],
    ready: present('.searchable-select-panel .searchable-select-footer'),
    leave: 'Escape',
  },
  {
    name: 'list manager',
    command: 'tasks',
    then: [FILTERS_SHOWN, LIST_PICKER, clickWhenShown('.searchable-select-panel', 'Manage Lists')],
    ready: present('dialog[open].entity-manager'),
    leave: 'Escape',
  },
  {
    name: 'new list in the list manager',
    command: 'tasks',
    then: [
      FILTERS_SHOWN,
      LIST_PICKER,
      clickWhenShown('.searchable-select-panel', 'Manage Lists'),
      clickWhenShown('dialog[open].entity-manager', 'Create new list'),
    ],
    ready: present('dialog[open].entity-manager .list-color-picker'),
    leave: 'Escape',
  },
  {
    name: 'quick assistant',
    command: 'assistant',
    ready: present('.quick-assistant-panel[data-panel-open="true"]'),
    leave: `buttonNamed(document.querySelector('.quick-assistant-panel'), 'Close')?.click();`,
  },
  {
    name: 'notifications',
    command: 'notifications',
    ready: present('.notification-center-panel'),
    leave: 'Escape',
  },
  { name: 'preferences', command: 'settings', ready: present('dialog:modal'), leave: 'Escape' },
  { name: 'sidebar settings', command: 'sidebar', ready: present('dialog:modal'), leave: 'Escape' },
  { name: 'language', command: 'language', ready: present('dialog:modal'), leave: 'Escape' },
  {
    name: 'shortcuts',
    click: `return [...document.querySelectorAll('.desktop-menu-button')]
      .find((button) => button.textContent.trim() === 'Help')`,
    then: [
      {
        click: `return [...document.querySelectorAll('.desktop-menu-item')]
          .find((button) => button.textContent.includes('Keyboard shortcuts'))`,
        what: 'Help > Keyboard shortcuts',
      },
    ],
    ready: present('dialog:modal'),
    leave: 'Escape',
  },
  { name: 'updates', command: 'updates', ready: present('dialog:modal'), leave: 'Escape' },
  { name: 'about', command: 'about', ready: present('dialog:modal'), leave: 'Escape' },
  {
    name: 'title bar menu',
    click: `return document.querySelector('.desktop-menu-button')`,
    ready: present('.desktop-menu-popup:popover-open, .desktop-menu-popup.fallback-open'),
    leave: `document.querySelector('.desktop-menu-button').click();`,
  },
  {
    name: 'profile menu',
    script: `document.querySelector('details.profile-menu').open = true;`,
    ready: present('details.profile-menu[open]'),
    leave: `document.querySelector('details.profile-menu').open = false;`,
  },
  {
    name: 'sign-out confirmation',
    script: `document.querySelector('details.profile-menu').open = true;`,
    then: [clickWhenShown('details.profile-menu', 'Sign out')],
    ready: present('dialog:modal'),
    leave: 'Escape',
  },
];

const ESCAPE = '\uE00C';

async function press(session, key) {
  await session.performActions([
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value: key },
        { type: 'keyUp', value: key },
      ],
    },
  ]);
  await session.releaseActions();
}

// A menu or popover is open: the wheel would close it, and it is looked at without.
const OPEN_MENUS = `return !!document.querySelector(':popover-open, details[open]:not(.completed-group)')`;

// Nothing is open on top of the module any more: no dialog, panel, menu or popover.
const CLOSED = `return settled() &&
  !document.querySelector('dialog[open], details.task-actions-menu[open], details.profile-menu[open], .quick-assistant-panel[data-panel-open="true"], :popover-open');`;

async function leave(session, state) {
  if (!state.leave) return;
  for (let attempt = 0; attempt < 3; attempt += 1) {
    if (state.leave === 'Escape') await press(session, ESCAPE);
    else await inPage(session, state.leave);
    const closed = await session
      .waitFor(PAGE_HELPERS + CLOSED, { timeout: 3000 })
      .catch(() => false);
    if (closed) return;
  }
  const open = await session.execute(`return [...document.querySelectorAll(
    'dialog[open], details[open], .quick-assistant-panel[data-panel-open="true"], :popover-open')]
    .map((element) => element.outerHTML.slice(0, 120)).concat(document.getAnimations()
      .filter((animation) => animation.playState === 'running')
      .map((animation) => String(animation.animationName ?? animation.transitionProperty) + ' on ' +
        animation.effect?.target?.outerHTML.slice(0, 80) + ' ' +
        JSON.stringify(animation.effect?.getComputedTiming())))`);
  throw new Error(`"${state.name}" stays open: ${JSON.stringify(open)}`);
}

// A click waits for every transition and slide of the page to end, not only those around what
// it clicks: what is drawn next is compared whole.
const settledFirst = (find) => `if (!settled()) return null;\n${find}`;

async function visit(session, state) {
  if (state.command) await ok(session, 'desktop_run_command', { command: state.command });
  if (state.script) await inPage(session, state.script);
  if (state.click)
    await clickInPage(session, settledFirst(state.click), `the way to "${state.name}"`);
  for (const step of state.then ?? []) {
    if (step.click)
      await clickInPage(session, settledFirst(step.click), `${step.what} in "${state.name}"`);
    else await waitInPage(session, step, `"${state.name}" to take its input`);
  }
  if (state.key === 'Escape') await press(session, ESCAPE);
  await waitInPage(session, `return settled() && (() => { ${state.ready} })()`, `"${state.name}"`);
  // Layouts that measure themselves (the week's masonry, cards gliding beside the dock) settle
  // over a few frames: the screen is read once nothing has moved for a while.
  await session.waitFor(
    `${PAGE_HELPERS}
    const now = [...document.querySelectorAll('button, summary, section, dialog[open]')]
      .map((element) => { const box = element.getBoundingClientRect();
        return [box.x, box.y, box.width, box.height].join(); }).join(';');
    const same = window.__e2eLayout === now;
    window.__e2eLayout = now;
    window.__e2eSteady = same ? (window.__e2eSteady ?? 0) + 1 : 0;
    return window.__e2eSteady >= 3 && settled();`,
    { interval: 60, timeout: 10000 },
  );
}

// Turns the wheel over every scrolling region of what is shown, to its end and then past it, as a
// user does, and answers what moved that must not.
async function wheelFaults(session) {
  const faults = [];
  const regions = await inPage(session, WHEEL_REGIONS);
  for (const [index, { x, y, name }] of regions.entries()) {
    // A long region is brought near its end at once; the wheel then takes it to the end and turns
    // on past it, which is where what must stay put used to move.
    await inPage(
      session,
      `const region = document.querySelector('[data-e2e-wheel="' + arguments[0] + '"]');
       region.scrollTop = Math.max(0, region.scrollHeight - region.clientHeight - 300);`,
      index,
    );
    for (let turn = 0, past = 0; turn < 12 && past < 2; turn += 1) {
      await session.performActions([
        {
          type: 'wheel',
          id: 'wheel',
          actions: [{ type: 'scroll', x, y, deltaX: 0, deltaY: 2000, origin: 'viewport' }],
        },
      ]);
      past =
        (await session.waitFor(SCROLL_SETTLED, { args: [index], interval: 30 })) === 'end'
          ? past + 1
          : 0;
    }
    for (const fault of await inPage(session, WHEEL_MOVED, index))
      faults.push(`the wheel over ${name}: ${fault}`);
  }
  return faults;
}

// The look of what a screen shows, element by element: the computed properties that a missing
// style sheet changes (boxes, borders, spacing, type, colours, markers), not sizes that follow
// the data. The first actions menu is opened, as its popover is drawn by a shared sheet too.
const LOOK = `
  const main = document.querySelector('main#content');
  const menu = main.querySelector('details.task-actions-menu, details.list-card-menu');
  if (menu) menu.open = true;
  const popover = menu?.querySelector(':scope > [popover]');
  const properties = ['display', 'position', 'border-top-width', 'border-top-style',
    'border-top-color', 'border-radius', 'padding-top', 'padding-left', 'margin-top', 'gap',
    'font-size', 'font-weight', 'color', 'background-color', 'list-style-type', 'box-shadow'];
  const elements = [...main.querySelectorAll('*'), ...(popover ? [...popover.querySelectorAll('*')] : [])]
    .slice(0, 600);
  const look = elements.map((element) => {
    const style = getComputedStyle(element);
    return element.localName + '.' + String(element.className).split(' ').join('.') + ' ' +
      properties.map((name) => name + ':' + style.getPropertyValue(name)).join(';');
  });
  if (menu) menu.open = false;
  return look;
`;

// The modules a user may start on, with what shows the screen is drawn.
const FIRST_SCREENS = [
  module('dashboard', 'dashboard', 'Overview', present('.overview-widget-card .task-row')),
  module('tasks', 'tasks', 'Tasks', present('.list-board .task-row')),
  module('notes', 'notes', 'Notes', present('.note-card')),
  module('documents', 'documents', 'Documents', present('.note-card')),
  module('routines', 'routines', 'Routines', present('.routine-row')),
  module('reminders', 'reminders', 'Reminders', present('.reminder-card, .empty-state')),
  module('chat', 'chat', 'Chat', present('.chat-messages .message-view')),
  module('account settings', 'account', 'Account settings'),
  module('API & MCP', 'api-keys', 'API & MCP'),
  module('guide', 'guide', 'Talvor guide'),
];

async function setTheme(session, dark) {
  const isDark = () =>
    session.execute(`return !!document.querySelector('.talvor-shell.theme-dark')`);
  if ((await isDark()) !== dark) await ok(session, 'desktop_run_command', { command: 'theme' });
  await session.waitFor(
    `return !!document.querySelector('.talvor-shell.theme-dark') === arguments[0]`,
    { args: [dark] },
  );
}

async function setSize(session, { width, height }) {
  await session.setWindowRect({ width, height });
  await session.waitFor('return innerWidth === arguments[0] && innerHeight === arguments[1]', {
    args: [width, height],
  });
}

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  // One launch and one sign-in, with a workspace holding one of everything.
  async function workspace(profile) {
    if (!port) skip('the test build was not configured against the fake web service');
    service ??= await FakeService.start(port);
    profile ??= await context.profile();
    const session = await profile.launch();
    await signInWithPassword(session, ADA);
    await waitForSyncStatus(session, UP_TO_DATE);
    const device = await newId();
    const [work, task, routine, note, doc, entry] = await Promise.all(
      Array.from({ length: 6 }, () => newId()),
    );
    const commands = [
      { type: 'list.create', id: work, name: 'Work', color: 'sky' },
      {
        type: 'task.create',
        task: {
          id: task,
          title: 'Quarterly report for the finance team',
          description: MARKDOWN,
          due: { kind: 'date', date: today() },
          scheduled: null,
          listId: work,
        },
      },
      {
        type: 'routine.create',
        id: routine,
        routine: {
          title: 'Morning review',
          frequency: 'daily',
          cron: 'FREQ=DAILY;BYHOUR=8;BYMINUTE=0',
          activeFrom: today(),
        },
      },
      { type: 'note.create', id: note, note: { title: 'Ideas', content: MARKDOWN } },
      { type: 'document.create', id: doc, document: { title: 'Handbook', content: MARKDOWN } },
      {
        type: 'reminderEntry.create',
        id: entry,
        entry: {
          title: 'Passport renewal',
          description: MARKDOWN,
          anchorDate: today(),
          intervalMonths: null,
          daysBefore: 0,
          time: '09:00',
          timezone: 'UTC',
        },
      },
    ];
    for (const command of commands) await service.change(ADA.id, device, command);
    // A conversation long enough to scroll, on every size.
    await service.control('POST', `/assistant/${ADA.id}/conversations`, {
      turns: 30,
      title: 'Planning the week',
    });
    await ok(session, 'desktop_run_command', { command: 'sync' });
    await waitUntil(
      async () => {
        const local = (await ok(session, 'local_read', { account: ADA.id })).projection;
        return (
          local.tasks.some((item) => item.id === task) &&
          local.notes.some((item) => item.id === note)
        );
      },
      { timeout: 20000, what: "the other device's items in the local document" },
    );
    // The tour's invitation floats over every module until it is answered.
    const later = '.product-tour-invitation .secondary-button';
    await waitInPage(session, present(later), 'the tour invitation');
    await session.click(later);
    await waitInPage(
      session,
      `return !document.querySelector('.product-tour-invitation')`,
      'the tour invitation to go',
      [],
      15000,
    ).catch(async (error) => {
      const shown = await session.execute(
        `return [...document.querySelectorAll('.product-tour-invitation')].map((e) => e.outerHTML.slice(0, 300))`,
      );
      throw new Error(`${error.message}: ${JSON.stringify(shown)}`);
    });
    return session;
  }

  // A mouse user leaves an edited form: the dialog that asks must take a real click, which the
  // driver refuses on an element that is covered or drawn outside its box.
  async function discardByClicking(session) {
    await setSize(session, SIZES[0]);
    await ok(session, 'desktop_run_command', { command: 'tasks' });
    await waitInPage(session, present('.list-board .task-row'), 'the task board');
    await inPage(
      session,
      `document.querySelector('.list-board .task-row details.task-actions-menu').open = true;`,
    );
    await clickInPage(session, settledFirst(CHOOSE_EDIT.click), 'Edit task in the row menu');
    await waitInPage(
      session,
      `const input = document.querySelector('.task-editor-dialog[open] form input[type=text]');
       if (!input || !settled()) return false;
       input.focus();
       setValue(input, 'Renamed but not saved');
       return true;`,
      'the task editor',
    );
    await inPage(session, DRAWN);
    await press(session, ESCAPE);
    await waitInPage(
      session,
      `const dialog = document.querySelector('dialog.unsaved-changes-dialog[open]');
       const button = dialog && buttonNamed(dialog, 'Discard changes');
       if (!button || !settled()) return false;
       button.setAttribute('data-e2e-discard', '');
       return true;`,
      'the "Save your changes?" dialog',
    );
    try {
      await session.click('[data-e2e-discard]');
    } catch (error) {
      if (error instanceof WebDriverError)
        assert.fail(`"Discard changes" takes no click: ${error.message}`);
      throw error;
    }
    await waitInPage(
      session,
      `return !document.querySelector('.task-editor-dialog[open], dialog.unsaved-changes-dialog[open]')`,
      'the editor and the dialog to close',
    );
    const local = (await ok(session, 'local_read', { account: ADA.id })).projection;
    assert.ok(local.tasks.some((item) => item.title === 'Quarterly report for the finance team'));
    assert.ok(!local.tasks.some((item) => item.title === 'Renamed but not saved'));
  }

  async function sweep(session) {
    const faults = [];
    for (const size of SIZES) {
      await setSize(session, size);
      for (const dark of size.themes) {
        await setTheme(session, dark);
        for (const state of STATES) {
          await visit(session, state);
          const found = await inPage(session, PROBE);
          // The wheel moves the same boxes in either theme: once per size.
          if (!dark && !(await inPage(session, OPEN_MENUS)))
            found.push(...(await wheelFaults(session)));
          for (const fault of found)
            faults.push(`${state.name} (${dark ? 'dark' : 'light'}, ${size.name}): ${fault}`);
          await leave(session, state);
        }
      }
    }
    assert.equal(faults.length, 0, `what is drawn is broken:\n${faults.join('\n')}`);
  }

  // The program reopens on the module it was quit on: each module is quit on and started on, and
  // what it draws then is compared with what it draws once every module has been shown.
  async function restartOn(profile, session, first) {
    await visit(session, first);
    await session.execute(`setTimeout(() =>
      window.__TALVOR__.invoke('desktop_run_command', { command: 'quit' }), 50);`);
    await context.waitForInstanceGone();
    await session.end();
    const next = await profile.launch();
    await waitInPage(next, first.ready, `"${first.name}" after a restart`, [], 20000);
    await visit(next, first);
    return next;
  }

  suite.test(
    'layout: every screen opened first after a restart looks as it does opened after the others',
    async () => {
      const profile = await context.profile();
      let session = await workspace(profile);
      const firstLook = new Map();
      for (const first of FIRST_SCREENS) {
        session = await restartOn(profile, session, first);
        firstLook.set(first.name, await inPage(session, LOOK));
      }
      for (const screen of FIRST_SCREENS) await visit(session, screen);
      const faults = [];
      for (const screen of FIRST_SCREENS) {
        await visit(session, screen);
        const before = firstLook.get(screen.name);
        const after = await inPage(session, LOOK);
        if (before.length !== after.length) {
          faults.push(`${screen.name}: other elements once every screen was shown`);
          continue;
        }
        const differences = before
          .map((line, index) => (line === after[index] ? null : `${line}\n   then ${after[index]}`))
          .filter(Boolean);
        faults.push(
          ...differences.slice(0, 3).map((difference) => `${screen.name}: ${difference}`),
        );
      }
      assert.deepEqual(faults, [], `a screen opened first looks otherwise:\n${faults.join('\n')}`);
    },
    { timeout: 300000 },
  );

  suite.test(
    'layout: an edited task is discarded by a click; every screen, editor, dialog, menu and panel is drawn whole and keeps still under the wheel, light and dark, at three window sizes',
    async () => {
      const session = await workspace();
      await discardByClicking(session);
      await sweep(session);
    },
    { timeout: 600000 },
  );
}
