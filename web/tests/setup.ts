// Waits in component tests are for conditions, with limits wide enough for a loaded machine:
// a waitFor or findBy ends as soon as its condition holds, so the limit costs nothing when the
// machine is idle. An error React reports on the console fails the test it came in.
import { configure } from '@testing-library/dom';
import { format } from 'node:util';
import { afterAll, afterEach } from 'vitest';

configure({ asyncUtilTimeout: 30_000 });

// React reports what it survives (an effect that sets state again and again, an update while
// another component renders, a list without keys, an update outside act) on the console and goes
// on, so the test would pass with the fault in it. Such a report is known by who made it: a call
// from React's own code. Other messages on the console (a module's own log of a failure a test
// provokes on purpose) pass through; a test that provokes a React report on purpose stubs
// console.error for itself, which takes this watch off for that test.
const REACT_CODE = /[\\/]node_modules[\\/](react|react-dom|scheduler)[\\/]/;
// Frames of this file and of a spy that calls through to it, between React and the watch.
const PASSED_OVER = /[\\/]tests[\\/]setup\.ts|[\\/]node_modules[\\/](tinyspy|@vitest|vitest)[\\/]/;

function callerIsReact(stack: string | undefined): boolean {
  const frames = (stack ?? '').split('\n').slice(1);
  const caller = frames.find((frame) => !PASSED_OVER.test(frame));
  return caller !== undefined && REACT_CODE.test(caller);
}

const reports: string[] = [];
const write = console.error.bind(console);
console.error = (...args: unknown[]) => {
  if (callerIsReact(new Error().stack)) reports.push(format(...args));
  write(...args);
};

function failOnReports(where: string) {
  if (reports.length === 0) return;
  const found = reports.splice(0);
  const kinds = [...new Set(found.map((text) => text.split('\n')[0]!.slice(0, 300)))];
  throw new Error(
    `React reported ${found.length} error(s) ${where}:\n${kinds.map((text) => `  ${text}`).join('\n')}`,
  );
}

afterEach(() => failOnReports('during this test'));
// A report that came after the file's last test ended (a timer that ran on) fails the file.
afterAll(() => failOnReports('after the last test of this file'));
