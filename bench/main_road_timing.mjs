// The measuring half of bench/main_road_timing, loaded by the end-to-end harness as its one spec:
// from process start to the sign-in card, and from "Sign in" to the open workspace (and on to
// "Sync up to date."), each from a fresh user; prints the medians of TALVOR_BENCH_RUNS runs.
import { ADA, FakeService } from '../tests/e2e/lib/service.mjs';
import { Session } from '../tests/e2e/lib/webdriver.mjs';
import {
  SIGN_IN_BUTTON,
  SYNC_UP_TO_DATE,
  fillSignInForm,
  present,
} from '../tests/e2e/lib/workspace.mjs';

const runs = Number(process.env.TALVOR_BENCH_RUNS ?? 5);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Notes, in page time, the click on "Sign in", the first moment the workspace is in the page and
// the first moment its sync status reads "Sync up to date.".
const WATCH_SIGN_IN = `const times = (window.__benchTimes = {});
  document.addEventListener('click', (event) => {
    if (event.target.closest(${JSON.stringify(SIGN_IN_BUTTON)})) times.clicked ??= performance.now();
  }, true);
  new MutationObserver((records, observer) => {
    if (times.ready === undefined && document.querySelector('.talvor-shell')) {
      times.ready = performance.now();
    }
    const status = document.querySelector('.sidebar-sync-status')?.textContent;
    if (status === ${JSON.stringify(SYNC_UP_TO_DATE)}) {
      times.synced = performance.now();
      observer.disconnect();
    }
  }).observe(document.body, { childList: true, subtree: true, characterData: true });`;

export default async function register(suite, context) {
  const figures = { card: [], ready: [], synced: [] };
  let service = null;
  suite.after(() => {
    service?.close();
    if (figures.card.length === 0) return;
    const line = (label, values) =>
      console.log(
        `${label.padEnd(44)} median ${median(values).toFixed(0).padStart(5)} ms   ` +
          `(${values.map((value) => value.toFixed(0)).join(', ')})`,
      );
    console.log(`main road timings, ${figures.card.length} runs:`);
    line('process start -> sign-in card', figures.card);
    line('"Sign in" -> ready workspace', figures.ready);
    line('"Sign in" -> "Sync up to date."', figures.synced);
  });

  for (let run = 1; run <= runs; run += 1) {
    suite.test(`timing run ${run}`, async () => {
      service ??= await FakeService.start(process.env.TALVOR_E2E_SERVICE_PORT);
      const profile = await context.profile();
      await context.waitForInstanceGone();
      // The driver starts the program as soon as it is asked for a session.
      const started = Date.now();
      const session = await Session.start(profile.driver, context.app, ['--automation']);
      context.sessions.push(session);
      await session.waitFor(present('.desktop-signin-card'), { timeout: 20000, interval: 5 });
      figures.card.push(Date.now() - started);

      await fillSignInForm(session, ADA);
      await session.execute(WATCH_SIGN_IN);
      await session.click(SIGN_IN_BUTTON);
      await session.waitFor('return window.__benchTimes.synced !== undefined', {
        timeout: 20000,
      });
      const { clicked, ready, synced } = await session.execute('return window.__benchTimes');
      figures.ready.push(ready - clicked);
      figures.synced.push(synced - clicked);
    });
  }
}
