// The kit's fixtures for the real-engine tests: each shows pieces of the dialogs and panels kit or
// the Markdown content the way screens use them; the suite sets options and reads `fixtureState`.
import { lazy, Suspense, useEffect, useRef, useState, type CSSProperties, type FC } from 'react';
import { ActionsMenu, useCloseMenusOnOutside, type MenuAction } from '../kit/actions-menu';
import { ConfirmationProvider, useConfirmation } from '../kit/confirm-dialog';
import { useDockReflow } from '../kit/dock-reflow';
import { LazyMarkdownEditor } from '../content/lazy-editor';
import { ModalDialog, type ModalDialogSize } from '../kit/modal-dialog';
import { EntityPanel, PanelHost, PanelHostProvider } from '../kit/panel-host';
import type { PanelWidthStorage } from '../kit/panel-width';
import { MarkdownContent } from '../content/markdown-content';

export type FixtureOptions = Record<string, unknown>;
export type FixtureState = Record<string, unknown>;

/** What the shown fixture reports; emptied whenever a fixture is mounted. */
export const fixtureState: FixtureState = {};

function record(key: string, value: unknown) {
  const list = (fixtureState[key] ??= []) as unknown[];
  list.push(value);
}

export interface FixtureProps {
  options: FixtureOptions;
  update: (options: FixtureOptions) => void;
}

const SIZES: readonly ModalDialogSize[] = ['sm', 'md', 'lg', 'xl', 'wide'];

/** One open dialog of every size; `tall` gives each a body far taller than the window. */
function Dialogs({ options }: FixtureProps) {
  return SIZES.map((size) => (
    <ModalDialog
      key={size}
      isOpen
      onClose={() => {}}
      title={`Size ${size}`}
      size={size}
      className={`harness-dialog-${size}`}
    >
      {options.tall ? <div style={{ height: '200vh' }}>Tall body</div> : <p>Body</p>}
    </ModalDialog>
  ));
}

/** A page taller than the window under two modal dialogs (`first`, `second`). */
function StackedDialogs({ options }: FixtureProps) {
  return (
    <>
      <div className="harness-page" style={{ height: '300vh' }}>
        Page
      </div>
      <ModalDialog isOpen={options.first === true} onClose={() => {}} title="First" />
      <ModalDialog isOpen={options.second === true} onClose={() => {}} title="Second" />
    </>
  );
}

function ConfirmationAnswers() {
  const confirm = useConfirmation();
  useEffect(() => {
    fixtureState.ask = (message: string) => confirm(message).then((yes) => record('answers', yes));
  }, [confirm]);
  return null;
}

/** `ask(message)` puts a question; its answers are listed in `answers`. */
function Confirmations() {
  return (
    <ConfirmationProvider>
      <ConfirmationAnswers />
    </ConfirmationProvider>
  );
}

function HarnessPanel({
  name,
  open,
  onClosed,
}: {
  name: string;
  open: boolean;
  onClosed: () => void;
}) {
  return (
    <EntityPanel isOpen={open} aria-label={`${name} panel`} onClose={onClosed}>
      <h2>{name}</h2>
      <input aria-label={`${name} title`} />
      <button type="button">Save {name}</button>
    </EntityPanel>
  );
}

/**
 * A workspace with the docked panel host and two panels (`first`, `second`); the stored width is
 * `stored`, and every width written is listed in `writes`.
 */
function DockedPanels({ options, update }: FixtureProps) {
  const [storage] = useState<PanelWidthStorage>(() => ({
    read: async () => options.stored,
    write: async (width) => record('writes', width),
  }));
  return (
    <PanelHostProvider presentation="dock" storage={storage}>
      <div className="harness-dock-layout" style={{ display: 'flex', height: '100vh' }}>
        <main style={{ flex: '1 1 auto', minWidth: 0 }}>Workspace</main>
        <PanelHost />
      </div>
      <HarnessPanel
        name="first"
        open={options.first === true}
        onClosed={() => update({ first: false })}
      />
      <HarnessPanel
        name="second"
        open={options.second === true}
        onClosed={() => update({ second: false })}
      />
    </PanelHostProvider>
  );
}

const menuActions = (count: number): MenuAction[] =>
  Array.from({ length: count }, (_, index) => ({
    key: `action-${index + 1}`,
    label: `Action ${index + 1}`,
    onClick: () => record('chosen', index + 1),
  }));

const MENUS: { name: string; place: CSSProperties; count: number }[] = [
  { name: 'top', place: { top: 40, right: 60 }, count: 3 },
  { name: 'edge', place: { top: 200, right: 2 }, count: 3 },
  { name: 'bottom', place: { bottom: 20, left: 300 }, count: 3 },
  { name: 'long', place: { top: 300, left: 500 }, count: 60 },
];

/** Actions menus near the top, at the right edge, near the bottom, and one taller than the window. */
function Menus() {
  useCloseMenusOnOutside();
  return (
    <>
      {/* One item a line, as the screens lay their menus out. */}
      <style>{'.task-menu-item { display: block; }'}</style>
      {MENUS.map(({ name, place, count }) => (
        <div key={name} className={`harness-menu-${name}`} style={{ position: 'fixed', ...place }}>
          <ActionsMenu label={`${name} menu`} actions={menuActions(count)} />
        </div>
      ))}
    </>
  );
}

function Markdown({ options }: FixtureProps) {
  return <MarkdownContent value={String(options.value ?? '')} />;
}

/** The on-demand editor with `value`; every emitted text is listed in `changes`, errors in `errors`. */
function Editor({ options }: FixtureProps) {
  const [value, setValue] = useState(String(options.value ?? ''));
  return (
    <Suspense fallback={<p>Loading editor</p>}>
      <LazyMarkdownEditor
        id="harness-editor"
        label="Content"
        value={value}
        onChange={(text) => {
          record('changes', text);
          setValue(text);
        }}
        onError={(message) => record('errors', message)}
      />
    </Suspense>
  );
}

/**
 * A panel shell in the shape of the workspace's: sidebar, workspace with a card grid, and a dock
 * column whose width (`open`) moves with a transition of the shell's columns.
 */
function DockReflow({ options }: FixtureProps) {
  const grid = useRef<HTMLDivElement>(null);
  const cards = Number(options.cards ?? 9);
  useDockReflow(grid, [cards], options.enabled !== false);
  const shell = {
    display: 'grid',
    gridTemplateColumns: '200px minmax(0, 1fr) var(--desktop-dock-width)',
    columnGap: 'var(--desktop-dock-gap)',
    padding: '0 12px',
    height: '100vh',
    transition: 'grid-template-columns 320ms cubic-bezier(0.2, 0, 0, 1)',
    '--desktop-dock-gap': '8px',
    '--desktop-dock-width': options.open ? '40vw' : '0px',
  } as CSSProperties;
  return (
    <div className="desktop-panel-shell harness-reflow-shell" style={shell}>
      <aside className="sidebar">Sidebar</aside>
      <main style={{ padding: '16px 20px', minWidth: 0, overflow: 'hidden' }}>
        <div
          ref={grid}
          className="harness-card-grid"
          style={{
            display: 'grid',
            gridTemplateColumns: 'repeat(auto-fill, minmax(180px, 1fr))',
            gap: 12,
          }}
        >
          {Array.from({ length: cards }, (_, index) => (
            <article
              key={index}
              className="harness-card"
              style={{ minHeight: 80 + (index % 3) * 20, border: '1px solid var(--border)' }}
            >
              Card {index + 1}
            </article>
          ))}
        </div>
      </main>
      <div className="harness-dock" style={{ overflow: 'hidden' }} />
    </div>
  );
}

/**
 * A title field and the Markdown editor in a modal dialog, or with `docked` in a docked panel; each
 * close request is listed in `closed`, and the keydowns of Escape and of an input method the page
 * saw in `escapes`.
 */
function EscapeDialogs({ options, update }: FixtureProps) {
  const open = options.open !== false;
  const [content, setContent] = useState('');
  const close = () => {
    record('closed', true);
    update({ open: false });
  };
  useEffect(() => {
    const seen = (event: KeyboardEvent) => {
      if (event.key === 'Escape' || event.keyCode === 229)
        record('escapes', { key: event.key, composing: event.isComposing, code: event.keyCode });
    };
    window.addEventListener('keydown', seen, true);
    return () => window.removeEventListener('keydown', seen, true);
  }, []);
  const fields = (
    <>
      <input aria-label="Escape title" className="harness-escape-title" />
      <Suspense fallback={<p>Loading editor</p>}>
        <LazyMarkdownEditor
          id="harness-escape-editor"
          label="Content"
          value={content}
          onChange={setContent}
        />
      </Suspense>
    </>
  );
  if (!options.docked)
    return (
      <ModalDialog isOpen={open} onClose={close} title="Escape">
        {fields}
      </ModalDialog>
    );
  return (
    <PanelHostProvider presentation="dock">
      <div style={{ display: 'flex', height: '100vh' }}>
        <main style={{ flex: '1 1 auto', minWidth: 0 }}>Workspace</main>
        <PanelHost />
      </div>
      <EntityPanel isOpen={open} aria-label="Escape panel" onRequestClose={close}>
        {fields}
      </EntityPanel>
    </PanelHostProvider>
  );
}

const SourcePair = lazy(() => import('./source-pair'));

/** A text area and the Markdown source field holding `value`, one above the other (see source-pair). */
function SourcePairFixture(props: FixtureProps) {
  return (
    <Suspense fallback={<p>Loading source field</p>}>
      <SourcePair {...props} />
    </Suspense>
  );
}

export const FIXTURES: Record<string, FC<FixtureProps>> = {
  dialogs: Dialogs,
  stacked: StackedDialogs,
  confirm: Confirmations,
  panels: DockedPanels,
  menus: Menus,
  markdown: Markdown,
  editor: Editor,
  reflow: DockReflow,
  'source-pair': SourcePairFixture,
  escape: EscapeDialogs,
};
