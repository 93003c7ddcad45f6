import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'tests/**/*.test.ts', 'framework/**/*.test.ts'],
    environment: 'node',
    setupFiles: ['tests/setup.ts'],
    // Generous limits: on a busy machine a test's waits take longer, never its conditions.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    reporters: ['default'],
    benchmark: { include: ['bench/**/*.bench.ts'] },
  },
});
