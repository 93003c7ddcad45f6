import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'tests/**/*.test.ts'],
    environment: 'node',
    reporters: ['default'],
    benchmark: { include: ['bench/**/*.bench.ts'] },
  },
});
