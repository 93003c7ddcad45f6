// The composer's quick actions: an empty create form for a task, note or reminder, or the open
// tasks due from today to three days on, shown as an assistant message of their own.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { AssistantQuickActionKind } from '../assistant-composer';
import type { ChatMessage } from '../chat-types';
import { buildTimeContext, runAssistantAction, toAssistantMessage } from '../request-client';

export type QuickActionKind = AssistantQuickActionKind;

type Headers = Record<string, string>;

const TEXTS: Record<'en' | 'vi', Record<QuickActionKind, string>> = {
  en: {
    'create-task': 'Create task',
    'create-note': 'Create note',
    'create-reminder': 'Create reminder',
    'upcoming-tasks': 'Tasks due in the next 3 days, including today.',
  },
  vi: {
    'create-task': 'Tạo công việc',
    'create-note': 'Tạo ghi chú',
    'create-reminder': 'Tạo lời nhắc',
    'upcoming-tasks': 'Công việc đến hạn trong 3 ngày tới, kể cả hôm nay.',
  },
};

const FORM_ENTITIES: Partial<Record<QuickActionKind, string>> = {
  'create-task': 'task',
  'create-note': 'note',
  'create-reminder': 'reminder',
};

export const UPCOMING_DAYS = 3;

/** The calendar date `days` after a "YYYY-MM-DD" date. */
export function addDays(date: string, days: number): string {
  const [year, month, day] = date.split('-').map(Number);
  return new Date(Date.UTC(year!, month! - 1, day! + days)).toISOString().slice(0, 10);
}

export interface QuickActionDeps {
  runAssistantAction: typeof runAssistantAction;
  now?: () => number;
}

/** Runs one quick action and answers the assistant message that shows its outcome. */
export async function runQuickAction(
  kind: QuickActionKind,
  timezone: string,
  language: string,
  headers: Headers,
  deps: QuickActionDeps = { runAssistantAction },
): Promise<ChatMessage> {
  const texts = language === 'vi' ? TEXTS.vi : TEXTS.en;
  const now = deps.now?.() ?? Date.now();
  const answer = { model: 'quick-action', provider: 'local' };
  if (kind === 'upcoming-tasks') {
    const today = buildTimeContext(timezone, undefined, now).localDate;
    const find = {
      action: 'find',
      type: 'task',
      operation: 'list',
      filters: { status: 'open', date_from: today, date_to: addDays(today, UPCOMING_DAYS) },
    };
    const found = await deps.runAssistantAction(find, headers);
    return toAssistantMessage(
      {
        ...answer,
        data: { message: texts[kind], actions: [{ ...found, action: 'find', type: 'task' }] },
      },
      now,
    );
  }
  const entity = FORM_ENTITIES[kind] ?? 'task';
  return toAssistantMessage(
    { ...answer, data: { message: texts[kind], form: { action: 'create', entity, data: {} } } },
    now,
  );
}

export interface QuickActionRunnerOptions {
  setMessages(change: (messages: ChatMessage[]) => ChatMessage[]): void;
  getAuthBearer(): string | null | Promise<string | null>;
  timezone: string;
  language: string;
  /** Called before the message (or the failure) is shown, so the view can open and follow it. */
  onOpen(): void;
  /** The failure text, or null to clear an earlier one. */
  onError(message: string | null): void;
  /** Grows each time the user switches conversations; a change drops the outcome. */
  switchCount(): number;
  run?: typeof runQuickAction;
}

/** Runs quick actions one at a time against the newest options. */
export class QuickActionRunner {
  private running = false;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly options: () => QuickActionRunnerOptions) {}

  get busy(): boolean {
    return this.running;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private setRunning(running: boolean): void {
    this.running = running;
    for (const listener of this.listeners) listener();
  }

  async run(kind: QuickActionKind): Promise<void> {
    if (this.running) return;
    this.setRunning(true);
    const start = this.options();
    const switches = start.switchCount();
    start.onError(null);
    try {
      let headers: Headers = {};
      if (kind === 'upcoming-tasks') {
        const bearer = await start.getAuthBearer();
        if (bearer) headers = { Authorization: bearer };
      }
      const message = await (start.run ?? runQuickAction)(
        kind,
        start.timezone,
        start.language,
        headers,
      );
      const now = this.options();
      if (now.switchCount() !== switches) return;
      now.onOpen();
      now.setMessages((messages) => [...messages, message]);
    } catch (error) {
      const now = this.options();
      if (now.switchCount() !== switches) return;
      now.onOpen();
      now.onError((error instanceof Error && error.message) || 'Action failed. Retry.');
    } finally {
      this.setRunning(false);
    }
  }
}

interface ConversationSource {
  subscribe(listener: () => void): () => void;
  getState(): { currentId: string };
}

/** Counts the changes of a conversation source's current id while the component is mounted. */
export function useSwitchCounter(source: ConversationSource): () => number {
  const count = useRef(0);
  useEffect(() => {
    let last = source.getState().currentId;
    return source.subscribe(() => {
      const current = source.getState().currentId;
      if (current === last) return;
      last = current;
      count.current += 1;
    });
  }, [source]);
  return useCallback(() => count.current, []);
}

/** A runner bound to a component's newest options, with its busy flag as state. */
export function useQuickActionRunner(options: QuickActionRunnerOptions): {
  run(kind: QuickActionKind): void;
  busy: boolean;
} {
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });
  // The runner reads the options only when an action runs, never while rendering.
  // eslint-disable-next-line react-hooks/refs
  const [runner] = useState(() => new QuickActionRunner(() => latest.current));
  const [busy, setBusy] = useState(false);
  useEffect(() => runner.subscribe(() => setBusy(runner.busy)), [runner]);
  return { run: (kind) => void runner.run(kind), busy };
}
