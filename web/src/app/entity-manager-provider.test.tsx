// @vitest-environment happy-dom
// The workspace's manager of lists, tags and categories: when it exists, loads and is dropped.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { EntityManagerProps } from '../screens/manager/entity-manager';
import { useEntityManager, type EntityManagerContextValue } from '../kit/entity-manager-context';
import type {
  ReadyWorkspace,
  WorkspaceController,
  WorkspaceState,
} from '../store/workspace-contract';
import { EntityManagerProvider } from './entity-manager-provider';

const loads = vi.hoisted(() => ({ module: 0, mounts: 0 }));

vi.mock('../screens/manager/entity-manager', () => {
  loads.module += 1;
  return {
    EntityManager({ kind, workspace, onClose }: EntityManagerProps) {
      useEffect(() => {
        loads.mounts += 1;
      }, []);
      return (
        <section aria-label={`manager ${kind} ${workspace.email}`}>
          <button type="button" onClick={onClose}>
            close manager
          </button>
        </section>
      );
    },
  };
});

afterEach(cleanup);

const controller = { signIn: () => {}, signInLabel: 'Sign in' } as WorkspaceController;
const account = (email: string, tasks: unknown[] = []) =>
  ({ kind: 'ready', email, tasks }) as unknown as ReadyWorkspace;

let latest: EntityManagerContextValue | null = null;
function Shell() {
  const value = useEntityManager();
  useEffect(() => {
    latest = value;
  });
  return <>{value?.dialog}</>;
}

function mount(workspace: WorkspaceState) {
  const view = render(
    <EntityManagerProvider workspace={workspace} controller={controller}>
      <Shell />
    </EntityManagerProvider>,
  );
  const show = (next: WorkspaceState) =>
    view.rerender(
      <EntityManagerProvider workspace={next} controller={controller}>
        <Shell />
      </EntityManagerProvider>,
    );
  return { show };
}

const manager = () => screen.queryByRole('region', { name: /^manager / });

describe('EntityManagerProvider', () => {
  it('is null while the workspace is not ready, and outside a provider', () => {
    render(<Shell />);
    expect(latest).toBeNull();
    cleanup();
    const { show } = mount({ kind: 'loading', message: 'Opening your workspace...' });
    expect(latest).toBeNull();
    show({ kind: 'signed-out' });
    expect(latest).toBeNull();
    show(account('a@example.com'));
    expect(latest?.workspace.email).toBe('a@example.com');
    expect(latest?.dialog).toBeNull();
  });

  it('loads the manager on first use and gives every opening a fresh dialog', async () => {
    mount(account('a@example.com'));
    expect(loads.module).toBe(0);
    await act(async () => latest!.manage('tag'));
    expect(await screen.findByRole('region', { name: 'manager tag a@example.com' })).toBeTruthy();
    expect([loads.module, loads.mounts]).toEqual([1, 1]);

    await act(async () => latest!.manage('tag'));
    expect(manager()?.getAttribute('aria-label')).toBe('manager tag a@example.com');
    expect(loads.mounts).toBe(2);
    await act(async () => latest!.manage('noteGroup'));
    expect(manager()?.getAttribute('aria-label')).toBe('manager noteGroup a@example.com');
    expect([loads.module, loads.mounts]).toEqual([1, 3]);

    fireEvent.click(screen.getByRole('button', { name: 'close manager' }));
    expect(manager()).toBeNull();
    expect(latest?.dialog).toBeNull();
  });

  it('keeps the manager open across updates of the same account and drops it for another', async () => {
    const { show } = mount(account('a@example.com'));
    await act(async () => latest!.manage('list'));
    await screen.findByRole('region', { name: 'manager list a@example.com' });
    const mounts = loads.mounts;

    show(account('a@example.com', [{ id: 'task' }]));
    expect(manager()).not.toBeNull();
    expect(loads.mounts).toBe(mounts);

    show(account('b@example.com'));
    expect(manager()).toBeNull();
    show(account('a@example.com'));
    expect(manager()).toBeNull();

    await act(async () => latest!.manage('list'));
    show({ kind: 'signed-out' });
    expect(manager()).toBeNull();
    show(account('a@example.com'));
    expect(manager()).toBeNull();
  });
});
