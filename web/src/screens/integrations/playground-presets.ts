// The playground's sample requests, each with a fresh operation id in its body.
import { v7 } from 'uuid';

export type PlaygroundMethod = 'GET' | 'POST';
type Translate = (key: string, english: string) => string;

export interface PlaygroundPreset {
  id: string;
  label: string;
  method: PlaygroundMethod;
  endpoint: string;
  descriptionKey: string;
  description: string;
  /** The sample body, drawn anew (with a new operation id) each time the preset is chosen. */
  body?: (t: Translate) => Record<string, unknown>;
}

export const PRESETS: readonly PlaygroundPreset[] = [
  {
    id: 'list-tasks',
    label: 'GET Tasks',
    method: 'GET',
    endpoint: '/api/v1/tasks',
    descriptionKey: 'apiKeys.presetListTasks',
    description: 'Fetch list of existing tasks',
  },
  {
    id: 'create-task',
    label: 'POST Create Task',
    method: 'POST',
    endpoint: '/api/v1/tasks',
    descriptionKey: 'apiKeys.presetCreateTask',
    description: 'Create a new task',
    body: (t) => ({
      title: t('apiKeys.sampleTaskTitle', 'Prepare weekly status report'),
      operationId: v7(),
      priority: 'high',
      description: t('apiKeys.sampleTaskNotes', 'Sample task created via API Playground'),
    }),
  },
  {
    id: 'list-routines',
    label: 'GET Routines',
    method: 'GET',
    endpoint: '/api/v1/routines',
    descriptionKey: 'apiKeys.presetListRoutines',
    description: 'Fetch recurring routines',
  },
  {
    id: 'create-routine',
    label: 'POST Create Routine',
    method: 'POST',
    endpoint: '/api/v1/routines',
    descriptionKey: 'apiKeys.presetCreateRoutine',
    description: 'Create a daily recurring routine',
    body: (t) => ({
      title: t('apiKeys.sampleRoutineTitle', 'Morning daily standup review'),
      operationId: v7(),
      cron: 'FREQ=DAILY;BYHOUR=8;BYMINUTE=30',
      priority: 'medium',
    }),
  },
  {
    id: 'ai-action',
    label: 'POST AI Action',
    method: 'POST',
    endpoint: '/api/v1/actions',
    descriptionKey: 'apiKeys.presetAiAction',
    description: 'Execute AI Unified Action Protocol',
    body: (t) => ({
      action: 'add',
      type: 'task',
      operationId: v7(),
      data: {
        title: t('apiKeys.sampleActionTitle', 'Automate via Talvor AI Action Protocol'),
        priority: 'high',
      },
    }),
  },
  {
    id: 'token-info',
    label: 'GET Token Info',
    method: 'GET',
    endpoint: '/api/account/tokens',
    descriptionKey: 'apiKeys.presetTokenInfo',
    description: 'Inspect active session token',
  },
];

export const ENDPOINTS: readonly (readonly [string, string])[] = [
  ['/api/v1/tasks', '/api/v1/tasks (List / Create Tasks)'],
  ['/api/v1/routines', '/api/v1/routines (List / Run Routines)'],
  ['/api/v1/actions', '/api/v1/actions (Execute AI Unified Actions)'],
  ['/api/account/tokens', '/api/account/tokens (Token info)'],
];

export const pretty = (value: unknown) => JSON.stringify(value, null, 2);

/** The payload the playground starts with, before any preset is chosen. */
export function initialPayload(t: Translate): string {
  return pretty({
    operationId: v7(),
    title: t('apiKeys.sampleTaskTitle', 'Prepare weekly status report'),
    priority: 'high',
  });
}

/** An answer's text re-written with two-space indentation when it is JSON, else unchanged. */
export function responseText(text: string): string {
  try {
    return pretty(JSON.parse(text));
  } catch {
    return text;
  }
}
