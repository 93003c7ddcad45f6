// Entry of harness.html, a page that only the end-to-end build contains: it mounts the interface
// kit's fixtures on request (`window.__harness`) so the suite can measure them in the real engine,
// and times the local store over the real bridge for bench/store_engine_timing.
import '../app/workspace-extras';
import '@fontsource-variable/inter';
import '../styles/main.css';
import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { renderMarkdown } from '../content/markdown';
import { LanguageProvider } from '../i18n/language';
import { FIXTURES, fixtureState, type FixtureOptions, type FixtureState } from './kit-fixtures';
import type { StoreTimingOptions, StoreTimingRun } from './store-timing';

export interface Harness {
  /** Shows fixture `name` alone, with fresh state. */
  mount(name: string, options?: FixtureOptions): void;
  /** Merges `options` into the shown fixture's options and renders again. */
  update(options: FixtureOptions): void;
  /** What the shown fixture reports (answers, emitted values, writes). */
  state: FixtureState;
  renderMarkdown(text: string): string;
  /** One run of the local store's timings over the desktop's document commands. */
  timeStore(options?: StoreTimingOptions): Promise<StoreTimingRun>;
}

declare global {
  interface Window {
    __harness: Harness;
  }
}

const container = document.getElementById('root');
if (!container) throw new Error('Missing harness root');
const root = createRoot(container);
let shown: { name: string; options: FixtureOptions; mount: number } | null = null;
let mounts = 0;

// Calls from the suite render at once, so its next script sees the result; a fixture's own
// updates (from its event handlers) render the ordinary way.
function render(sync: boolean) {
  const current = shown;
  if (!current) return;
  const Fixture = FIXTURES[current.name];
  const tree = (
    <StrictMode>
      <LanguageProvider>
        <Fixture
          key={current.mount}
          options={current.options}
          update={(options) => change(options, false)}
        />
      </LanguageProvider>
    </StrictMode>
  );
  if (sync) flushSync(() => root.render(tree));
  else root.render(tree);
}

function change(options: FixtureOptions, sync: boolean) {
  if (!shown) return;
  shown = { ...shown, options: { ...shown.options, ...options } };
  render(sync);
}

const harness: Harness = {
  mount(name, options = {}) {
    if (!Object.hasOwn(FIXTURES, name)) throw new Error(`No fixture ${name}`);
    // The previous fixture goes entirely before the next one starts.
    flushSync(() => root.render(null));
    for (const key of Object.keys(fixtureState)) delete fixtureState[key];
    mounts += 1;
    shown = { name, options, mount: mounts };
    render(true);
  },
  update(options) {
    change(options, true);
  },
  state: fixtureState,
  renderMarkdown,
  // Loaded on first use: the kit's fixtures never need the store.
  timeStore: (options) => import('./store-timing').then(({ storeTiming }) => storeTiming(options)),
};

window.__harness = harness;
