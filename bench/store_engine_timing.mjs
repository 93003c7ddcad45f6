// The measuring half of bench/store_engine_timing, loaded by the end-to-end harness as its one
// spec: runs the local store's timings in the test page of the program it starts (the store's own
// code over the real bridge and desktop store), one run per test, and prints the medians of every
// sample next to the goals, with the shares of one whole-document write and read.
import { loadavg } from 'node:os';

const HARNESS = 'talvor://localhost/harness.html';
const runs = Number(process.env.TALVOR_BENCH_RUNS ?? 5);
const samples = Number(process.env.TALVOR_BENCH_SAMPLES ?? 5);
// TALVOR_BENCH_VERBOSE=1 prints every sample of each run as it ends.
const verbose = process.env.TALVOR_BENCH_VERBOSE === '1';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const subtract = (left, right) => left.map((value, index) => value - right[index]);

// What is printed, in order: a heading, or a label, the samples of each run and the goal if any.
const ROWS = [
  ['one task change, commitMany call to local_write answer', (run) => run.commit, 50],
  ['  of which in the local_read and local_write calls', (run) => run.inCommands.commit],
  ['    JSON.stringify of the written document, timed apart', (run) => run.writeStringify.commit],
  [
    '  of which the store code around those calls',
    (run) => subtract(run.commit, run.inCommands.commit),
  ],
  ['TaskService.patch: the change and the read it answers', (run) => run.patch, 50],
  ['  of which in the local_read and local_write calls', (run) => run.inCommands.patch],
  [
    '  of which the store code around those calls',
    (run) => subtract(run.patch, run.inCommands.patch),
  ],
  ['first pull of 10,000 tasks, 100 pages of 100 events', (run) => [run.firstPull], 3000],
  ['  of which in the local_read and local_write calls', (run) => [run.inCommands.firstPull]],
  [
    '  of which the store code around those calls',
    (run) => [run.firstPull - run.inCommands.firstPull],
  ],
  ['one page of 100 events onto 9,900 tasks', (run) => run.page, 60],
  ['  of which in the local_read and local_write calls', (run) => run.inCommands.page],
  ['    JSON.stringify of the written document, timed apart', (run) => run.writeStringify.page],
  [
    '  of which the store code around those calls',
    (run) => subtract(run.page, run.inCommands.page),
  ],
  (run) =>
    'one whole-document write and read at 10,000 tasks ' +
    `(${(run.documentLength / 1e6).toFixed(1)} MB of JSON text):`,
  ['  local_write, call to answer', (run) => run.write],
  ['    page: JSON.stringify of its arguments', (run) => run.stringify],
  ['    bridge: transfer and scan of the text', (run) => subtract(run.refusedWrite, run.stringify)],
  ['    desktop store: the SQLite write', (run) => subtract(run.write, run.refusedWrite)],
  ['  local_read, call to parsed answer', (run) => run.read],
  ['    page: JSON.parse of the text', (run) => run.parse],
  ['    bridge and desktop store', (run) => subtract(run.read, run.parse)],
];

// Each figure is the median of every sample of every run; the brackets hold each run's median.
function report(collected, loads) {
  const oneMinute = loads.map((load) => load[0]);
  console.log(
    `local store timings through the real engine, ${collected.length} runs of ${samples} ` +
      `samples (load average over 1 min: ${Math.min(...oneMinute).toFixed(1)} to ` +
      `${Math.max(...oneMinute).toFixed(1)}):`,
  );
  for (const row of ROWS) {
    if (typeof row === 'function') {
      console.log(row(collected[0]));
      continue;
    }
    const [label, pick, goal] = row;
    const perRun = collected.map(pick);
    const all = median(perRun.flat());
    const verdict =
      goal === undefined ? '' : `   goal <= ${goal} ms ${all <= goal ? 'met' : 'NOT met'}`;
    const runs = perRun.map((values) => median(values).toFixed(0)).join(', ');
    console.log(
      `${label.padEnd(58)} median ${all.toFixed(1).padStart(7)} ms${verdict}   (${runs})`,
    );
  }
}

export default async function register(suite, context) {
  const collected = [];
  const loads = [];
  let shared = null;

  // One launch serves every run; the last run hands it back to the suite's clean-up.
  async function page() {
    if (!shared) {
      const session = await context.launch(context.app);
      context.sessions.splice(context.sessions.indexOf(session), 1);
      shared = session;
      await session.navigate(HARNESS);
      await session.waitFor('return !!window.__harness', { timeout: 15000 });
      // A run takes longer than the driver's usual limit for a script.
      const response = await fetch(session.url('/timeouts'), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ script: 600000 }),
      });
      if (!response.ok) throw new Error(`the script time limit was refused: ${response.status}`);
    }
    return shared;
  }

  suite.after(() => {
    if (collected.length > 0) report(collected, loads);
  });

  for (let run = 1; run <= runs; run += 1) {
    suite.test(
      `store timing run ${run}`,
      async () => {
        const session = await page();
        if (run === runs) context.sessions.push(session);
        const before = loadavg();
        const answer = await session.executeAsync(
          `const [options, done] = arguments;
           window.__harness.timeStore(options).then(
             (run) => done({ run }),
             (error) => done({ error: String(error?.stack ?? error) }));`,
          { samples },
        );
        if (answer.error) throw new Error(answer.error);
        collected.push(answer.run);
        if (verbose)
          console.log(
            JSON.stringify(answer.run, (_, value) =>
              typeof value === 'number' ? Math.round(value) : value,
            ),
          );
        loads.push(before, loadavg());
      },
      { timeout: 600000 },
    );
  }
}
