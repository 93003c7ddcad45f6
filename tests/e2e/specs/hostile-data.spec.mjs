// Hostile data from the web service in the real window: a workspace whose every text carries
// markup, script, unsafe links, limit-length and unbroken strings and tricky Unicode is synced and
// walked screen by screen; nothing of it may become live, and the page never scrolls sideways.
import assert from 'node:assert/strict';

import { waitUntil } from '../lib/checks.mjs';
import { ok, pageScripts } from '../lib/page.mjs';
import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';
import { SYNC_UP_TO_DATE, signInWithPassword, waitForSyncStatus } from '../lib/workspace.mjs';

const PAGE_HELPERS = `
  const main = () => document.querySelector('main#content');
  const shownModule = () => main()?.dataset.guideModule;
  const text = (root) => root?.textContent ?? '';
  const hostile = (root) => text(root).includes('<script>');
  const buttonNamed = (root, name) => [...(root?.querySelectorAll('button') ?? [])]
    .find((button) => (button.getAttribute('aria-label') ?? button.textContent.trim()) === name) ?? null;
  const hostileIn = (selector) => [...document.querySelectorAll(selector)].find(hostile) ?? null;
  const openDialog = (selector) => document.querySelector(selector + '[open]');
  const panel = () => document.querySelector('.notification-center-panel[data-state=open]');
  const bell = () => document.querySelector('.sidebar-notifications [data-tour=notifications]');
  const chat = () => document.querySelector('.chat-workspace');
`;

const { clickInPage, inPage, waitInPage } = pageScripts(PAGE_HELPERS);

// Whatever of the payloads became live: elements that run or embed, event-handler attributes,
// script and data addresses, the global the payloads set, and how wide the page has become.
const LIVE_CONTENT = `
  const found = [];
  const describe = (element) => element.outerHTML.slice(0, 160);
  for (const element of document.body.querySelectorAll('script, iframe, frame, object, embed, [srcdoc]'))
    found.push(describe(element));
  for (const element of document.querySelectorAll('body, body *')) {
    if ([...element.attributes].some((attribute) => /^on/i.test(attribute.name)))
      found.push(describe(element));
  }
  const unsafe = /^(?:javascript|data|vbscript):/i;
  const address = (value) => (value ?? '').replace(/[\\u0000-\\u0020]/g, '');
  for (const element of document.body.querySelectorAll('[href], [src], [action], [formaction]')) {
    const href = address(element.getAttribute('href'));
    const target = address(element.getAttribute('src') ?? element.getAttribute('action') ??
      element.getAttribute('formaction'));
    if (unsafe.test(href) || /^(?:javascript|vbscript):/i.test(target)) found.push(describe(element));
  }
  const wide = [document.scrollingElement, ...document.querySelectorAll('dialog[open]')]
    .filter((box) => box && box.scrollWidth > box.clientWidth + 1)
    .map((box) => box.tagName + '.' + box.className + ' ' + box.scrollWidth + '>' + box.clientWidth);
  return {
    found,
    canary: window.__pwned ?? null,
    pageWidth: document.scrollingElement.scrollWidth,
    windowWidth: innerWidth,
    wide,
  };
`;

// Answers once the content and any panel have stopped moving: a docked panel slides in and the
// board beside it reflows, and a width measured meanwhile is neither the one before nor after.
const SETTLED = `
  const done = arguments[arguments.length - 1];
  const boxes = () => [main(), ...document.querySelectorAll('dialog[open]')]
    .map((box) => { const r = box?.getBoundingClientRect(); return r ? [r.x, r.width].join() : ''; })
    .join(';');
  const started = performance.now();
  let last = boxes();
  let same = 0;
  const timer = setInterval(() => {
    const now = boxes();
    same = now === last ? same + 1 : 0;
    last = now;
    if (same < 3 && performance.now() - started < 10000) return;
    clearInterval(timer);
    done(same >= 3);
  }, 100);
`;

const sidebar = (module) =>
  `return document.querySelector('.sidebar-item[data-item="${module}"]');`;
const moduleShown = (module, ready) => `shownModule() === '${module}' && (${ready})`;

// One row per screen: what to click to reach it from the one before (and to close it), and what
// it shows once it is there.
const SCREENS = [
  {
    name: 'the tasks board',
    open: sidebar('tasks'),
    ready: moduleShown('tasks', `hostileIn('.task-row-title') !== null`),
  },
  {
    name: "a task's details",
    open: `return hostileIn('.task-row-title');`,
    ready: `hostile(openDialog('dialog.entity-details')?.querySelector('.markdown-content'))`,
    close: `return buttonNamed(openDialog('dialog.entity-details'), 'Close');`,
    closed: `return openDialog('dialog.entity-details') === null`,
  },
  {
    name: 'the routines',
    open: sidebar('routines'),
    ready: moduleShown('routines', `hostileIn('.routine-row-name') !== null`),
  },
  {
    name: "a routine's details",
    open: `return hostileIn('.routine-row-title');`,
    ready: `hostile(openDialog('dialog.routine-details')?.querySelector('.markdown-content'))`,
    close: `return buttonNamed(openDialog('dialog.routine-details'), 'Close');`,
    closed: `return openDialog('dialog.routine-details') === null`,
  },
  {
    name: 'the reminders',
    open: sidebar('reminders'),
    ready: moduleShown('reminders', `hostileIn('article.reminder-card') !== null`),
  },
  {
    name: 'a reminder in its reader',
    open: `return hostileIn('article.reminder-card .note-title');`,
    ready: `hostile(openDialog('dialog.reminder-entry-details')?.querySelector('.markdown-content'))`,
    close: `return buttonNamed(openDialog('dialog.reminder-entry-details'), 'Close');`,
    closed: `return openDialog('dialog.reminder-entry-details') === null`,
  },
  {
    name: 'the notes',
    open: sidebar('notes'),
    ready: moduleShown('notes', `hostileIn('article.note-card .note-title') !== null`),
  },
  {
    name: 'a note in the reader',
    open: `return hostileIn('article.note-card .note-title');`,
    ready: `hostile(openDialog('dialog.note-reader')?.querySelector('.markdown-content'))`,
    close: `return buttonNamed(openDialog('dialog.note-reader'), 'Close');`,
    closed: `return openDialog('dialog.note-reader') === null`,
  },
  {
    name: 'the documents',
    open: sidebar('documents'),
    ready: moduleShown('documents', `hostileIn('article.note-card .note-title') !== null`),
  },
  {
    name: 'a document in the reader',
    open: `return hostileIn('article.note-card .note-title');`,
    ready: `hostile(openDialog('dialog.note-reader')?.querySelector('.markdown-content'))`,
    close: `return buttonNamed(openDialog('dialog.note-reader'), 'Close');`,
    closed: `return openDialog('dialog.note-reader') === null`,
  },
  {
    name: 'the dashboard',
    open: sidebar('dashboard'),
    ready: moduleShown('dashboard', `hostileIn('.overview-widget-card') !== null`),
  },
  {
    name: 'the notification centre',
    open: `return bell();`,
    ready: `panel() !== null && (panel().querySelectorAll('.notification-group-toggle[aria-expanded=false]')
      .forEach((toggle) => toggle.click()), hostileIn('.notification-item-title') !== null)`,
    close: `return bell();`,
    closed: `return panel() === null`,
  },
  {
    name: "the assistant's answer with its cards",
    open: sidebar('chat'),
    ready: moduleShown(
      'chat',
      `(chat()?.querySelector('.result-card-title') ||
        chat()?.querySelector('.conversation-list-open')?.click()) && hostileIn('.result-card-title') !== null`,
    ),
  },
];

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;
  let service = null;
  suite.after(() => service?.close());

  suite.test(
    'hostile data: every screen shows the seeded markup as text and nothing of it runs',
    async () => {
      if (!port) skip('the test build was not configured against the fake web service');
      service ??= await FakeService.start(port);
      const seeded = await service.seedHostile(ADA.id);
      const profile = await context.profile();
      const session = await profile.launch();
      await signInWithPassword(session, ADA);
      await waitForSyncStatus(session, SYNC_UP_TO_DATE, 30000);
      await ok(session, 'desktop_run_command', { command: 'sync' });
      // The due task reminder and reminder entry reach the inbox with the sync's delivery.
      await waitUntil(
        async () => (await ok(session, 'notification_list', { account: ADA.id })).length >= 2,
        { timeout: 30000, what: 'the due reminders in the notification inbox' },
      );
      assert.ok(seeded.conversation);

      const faults = [];
      for (const screen of SCREENS) {
        await clickInPage(session, screen.open, `the way to ${screen.name}`);
        // Generous: a module switch over this much data must still come, however busy CI is.
        await waitInPage(session, `return ${screen.ready}`, screen.name, [], 30000);
        await session.executeAsync(`${PAGE_HELPERS}\n${SETTLED}`);
        const seen = await inPage(session, LIVE_CONTENT);
        if (seen.found.length > 0) faults.push(`${screen.name}: live content ${seen.found}`);
        if (seen.canary !== null) faults.push(`${screen.name}: a payload ran (${seen.canary})`);
        if (seen.pageWidth > seen.windowWidth || seen.wide.length > 0)
          faults.push(`${screen.name}: scrolls sideways ${seen.wide}`);
        if (screen.close) {
          await clickInPage(session, screen.close, `the close of ${screen.name}`);
          await waitInPage(session, screen.closed, `${screen.name} to close`);
        }
      }
      assert.deepEqual(faults, []);
    },
    { timeout: 180000 },
  );
}
