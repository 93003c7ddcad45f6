// Ticking a found task done (or open again) from the assistant's results: shown at once in every
// result list, written through the controller one toggle after another per task.
import {
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
  type Dispatch,
  type SetStateAction,
} from 'react';
import type { WorkspaceController } from '../../store/workspace-contract';
import type { ChatMessage } from '../chat-types';
import { isRecord } from './result-items';

export type TaskStatus = 'open' | 'completed';
export type TaskStatusToggle = (
  taskId: string,
  status: string | undefined,
  revision?: number,
) => Promise<void>;

export interface TaskStatusToggleOptions {
  setMessages: Dispatch<SetStateAction<ChatMessage[]>>;
  controller: Pick<WorkspaceController, 'patch' | 'sync'>;
  /** The quick assistant syncs after each toggle; the chat screen leaves that to the controller. */
  syncAfterToggle?: boolean;
  /** Told about a failed toggle after its status was put back. */
  onError?: (error: unknown) => void;
}

/** Every task find result with that id, in every message, shows the status. */
export function showTaskStatus(
  messages: ChatMessage[],
  taskId: string,
  status: TaskStatus,
): ChatMessage[] {
  let changed = false;
  const next = messages.map((message) => {
    const data = message.data;
    if (!isRecord(data) || !Array.isArray(data.actions)) return message;
    let touched = false;
    const actions = data.actions.map((action) => {
      if (!isRecord(action) || action.action !== 'find' || (action.type ?? 'task') !== 'task')
        return action;
      if (!Array.isArray(action.results)) return action;
      let hit = false;
      const results = action.results.map((result) => {
        if (!isRecord(result) || result.id !== taskId || result.status === status) return result;
        hit = true;
        return { ...result, status };
      });
      if (!hit) return action;
      touched = true;
      return { ...action, results };
    });
    if (!touched) return message;
    changed = true;
    return { ...message, data: { ...data, actions } };
  });
  return changed ? next : messages;
}

interface Running {
  target: TaskStatus;
  done: Promise<void>;
}

/** The toggles still running, per task id; one map per screen. */
export type RunningToggles = Map<string, Running>;

export function toggleTaskStatus(
  running: RunningToggles,
  { setMessages, controller, syncAfterToggle, onError }: TaskStatusToggleOptions,
  taskId: string,
  status: string | undefined,
): Promise<void> {
  const previous = running.get(taskId);
  const start: TaskStatus = previous
    ? previous.target
    : status === 'completed'
      ? 'completed'
      : 'open';
  const target: TaskStatus = start === 'completed' ? 'open' : 'completed';
  setMessages((messages) => showTaskStatus(messages, taskId, target));
  const entry: Running = { target, done: Promise.resolve() };
  const isLatest = () => running.get(taskId) === entry;
  running.set(taskId, entry);
  entry.done = (async () => {
    await previous?.done.catch(() => undefined);
    try {
      if (!controller.patch) throw new Error('Tasks cannot be changed here.');
      await controller.patch(taskId, { status: target });
      if (isLatest()) setMessages((messages) => showTaskStatus(messages, taskId, target));
      if (syncAfterToggle) await controller.sync?.();
    } catch (error) {
      if (isLatest()) setMessages((messages) => showTaskStatus(messages, taskId, start));
      onError?.(error);
    } finally {
      if (isLatest()) running.delete(taskId);
    }
  })();
  return entry.done;
}

/** A toggle outside React (the options are read at each click). */
export function createTaskStatusToggle(options: () => TaskStatusToggleOptions): TaskStatusToggle {
  const running: RunningToggles = new Map();
  return (taskId, status) => toggleTaskStatus(running, options(), taskId, status);
}

/** One toggle per screen, reading the latest options at each click. */
export function useTaskStatusToggle(options: TaskStatusToggleOptions): TaskStatusToggle {
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });
  const [running] = useState<RunningToggles>(() => new Map());
  return useCallback(
    (taskId: string, status: string | undefined) =>
      toggleTaskStatus(running, latest.current, taskId, status),
    [running],
  );
}
