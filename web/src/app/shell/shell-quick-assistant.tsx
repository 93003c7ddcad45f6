// The quick assistant's slide-over in the shell: its open state and width, the quick actions
// other screens run in it, and the panel itself, whose code loads on its first opening.
import { lazy, Suspense, useCallback, useRef, useState } from 'react';
import type { QuickActionKind } from '../../assistant/quick-actions';
import type { ModuleId } from '../../screens/registry';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { QuickLauncher } from '../quick-assistant/quick-launcher';

const QuickAssistant = lazy(() =>
  import('../quick-assistant/quick-assistant').then((module) => ({
    default: module.QuickAssistant,
  })),
);

export function useQuickAssistantSlot() {
  const [quickOpen, setQuickOpen] = useState(false);
  const [quickWidth, setQuickWidth] = useState(480);
  const quickAction = useRef<((kind: QuickActionKind) => void) | null>(null);
  // The panel's code loads on its first opening (or the first quick action), not at start.
  const [quickLoaded, setQuickLoaded] = useState(false);
  const [pendingQuickAction, setPendingQuickAction] = useState<QuickActionKind | null>(null);
  if (quickOpen && !quickLoaded) setQuickLoaded(true);
  const runQuickAction = useCallback((kind: QuickActionKind) => {
    if (quickAction.current) quickAction.current(kind);
    else {
      setQuickLoaded(true);
      setPendingQuickAction(kind);
    }
  }, []);
  const takePendingQuickAction = useCallback(() => setPendingQuickAction(null), []);
  return {
    quickOpen,
    setQuickOpen,
    quickWidth,
    setQuickWidth,
    quickAction,
    quickLoaded,
    pendingQuickAction,
    runQuickAction,
    takePendingQuickAction,
  };
}

export type QuickAssistantSlot = ReturnType<typeof useQuickAssistantSlot>;

export interface ShellQuickAssistantProps {
  slot: QuickAssistantSlot;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  shown: ModuleId;
  navigate: (module: ModuleId, force?: boolean) => Promise<boolean>;
}

/** The slide-over once loaded, else its launcher; neither beside the chat module. */
export function ShellQuickAssistant({
  slot,
  workspace,
  controller,
  shown,
  navigate,
}: ShellQuickAssistantProps) {
  const {
    quickOpen,
    setQuickOpen,
    setQuickWidth,
    quickAction,
    quickLoaded,
    pendingQuickAction,
    takePendingQuickAction,
  } = slot;
  return quickLoaded ? (
    <Suspense fallback={null}>
      <QuickAssistant
        key={workspace.email}
        workspace={workspace}
        controller={controller}
        module={shown}
        open={quickOpen}
        onOpenChange={setQuickOpen}
        navigate={navigate}
        actionRef={quickAction}
        onWidthChange={setQuickWidth}
        pendingAction={pendingQuickAction}
        onPendingActionTaken={takePendingQuickAction}
      />
    </Suspense>
  ) : shown !== 'chat' ? (
    <QuickLauncher onOpen={() => setQuickOpen(true)} />
  ) : null;
}
