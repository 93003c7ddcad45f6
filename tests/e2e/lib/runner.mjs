// The suite's tiny test runner: specs register named tests, which run one after another with a
// time limit each; a test may skip itself with a reason. TALVOR_E2E_ONLY=text keeps only the
// tests whose names hold that text (for working on a few of them).

export class Skipped extends Error {}

export function skip(reason) {
  throw new Skipped(reason);
}

export function createSuite() {
  const tests = [];
  const cleanups = [];
  return {
    test(name, fn, { timeout = 90000 } = {}) {
      const only = process.env.TALVOR_E2E_ONLY;
      if (only && !name.includes(only)) return;
      tests.push({ name, fn, timeout });
    },
    // Runs once after the suite's last test, whatever the tests' outcome.
    after(fn) {
      cleanups.push(fn);
    },
    async run(context, log = console.log) {
      const counts = { passed: 0, failed: 0, skipped: 0 };
      for (const { name, fn, timeout } of tests) {
        const started = Date.now();
        let timer;
        try {
          await Promise.race([
            fn(context),
            new Promise((_, reject) => {
              timer = setTimeout(() => reject(new Error(`timed out after ${timeout} ms`)), timeout);
            }),
          ]);
          counts.passed += 1;
          log(`ok    ${name} (${Date.now() - started} ms)`);
        } catch (error) {
          if (error instanceof Skipped) {
            counts.skipped += 1;
            log(`skip  ${name}: ${error.message}`);
          } else {
            counts.failed += 1;
            log(`FAIL  ${name}: ${error?.stack ?? error}`);
          }
        } finally {
          clearTimeout(timer);
          try {
            await context.afterEach?.();
          } catch (error) {
            counts.failed += 1;
            log(`FAIL  after ${name}: ${error?.stack ?? error}`);
          }
        }
      }
      for (const fn of cleanups) {
        try {
          await fn();
        } catch (error) {
          counts.failed += 1;
          log(`FAIL  clean-up: ${error?.stack ?? error}`);
        }
      }
      return counts;
    },
  };
}
