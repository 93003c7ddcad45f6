// Reading and changing one message of an assistant conversation: its reply form, the text worth
// showing, its reply buttons, and the searches its forms ask for.
import { normalizeReplyData } from '../request-client';
import type {
  AssistantAction,
  AssistantForm,
  AssistantReplyData,
  ChatMessage,
  ReplyButton,
} from '../chat-types';

type Loose = Record<string, unknown>;

const isRecord = (value: unknown): value is Loose =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The message's reply data with every list safe to walk (non-arrays empty, non-records dropped). */
export function replyData(message: ChatMessage): AssistantReplyData {
  return normalizeReplyData(message.data) ?? {};
}

export function withoutButtons(messages: ChatMessage[]): ChatMessage[] {
  return messages.map((message) =>
    message.data
      ? { ...message, data: { ...message.data, guide_buttons: [], quick_buttons: [] } }
      : message,
  );
}

/** Applies `change` to one message's data; its `message` defaults to the message's text. */
export function updateReplyData(
  messages: ChatMessage[],
  messageId: string,
  change: (data: AssistantReplyData) => AssistantReplyData,
): ChatMessage[] {
  return messages.map((message) => {
    if (message.id !== messageId) return message;
    const data = { message: message.content, ...replyData(message) };
    return { ...message, data: change(data) };
  });
}

export function replyForm(message: ChatMessage): AssistantForm | null {
  const data = replyData(message);
  if (isRecord(data.form)) return data.form;
  if (data.needs_more_info !== true) return null;
  const first = data.actions?.[0];
  return {
    action: 'create',
    entity: first?.type === 'routine' ? 'routine' : 'task',
    data: isRecord(first?.data) ? { ...first.data } : {},
  };
}

const FORM_ONLY_TEXTS = new Set([
  'quick entry',
  'add task',
  'create task',
  'add routine',
  'create routine',
  'thêm công việc',
  'tạo công việc',
  'thêm nhiệm vụ',
  'tạo nhiệm vụ',
  'thêm lịch trình',
  'tạo lịch trình',
  'thêm routine',
  'tạo routine',
  'thêm mới',
  'nhập nhanh',
]);

const FORM_ONLY_SHORT =
  /^(add|create|make|set up|new|thêm|tạo|lập|đặt|thiết lập)\s+(a\s+|an\s+|new\s+|mới\s+)?(task|tasks|routine|routines|work item|schedule|công việc|nhiệm vụ|việc|lịch trình|lịch|routine)\b/u;

export function isFormOnlyReply(message: ChatMessage): boolean {
  const data = replyData(message);
  if (!isRecord(data.form) && !data.needs_more_info) return false;
  const content = message.content.trim().toLocaleLowerCase();
  if (content === '' || FORM_ONLY_TEXTS.has(content)) return true;
  return content.length <= 40 && FORM_ONLY_SHORT.test(content);
}

const LOOKUP_TYPES = new Set(['note', 'document', 'reminder']);

export function isLookupOnlyReply(message: ChatMessage): boolean {
  const data = replyData(message);
  const form = replyForm(message);
  if (form)
    return form.action === 'find' && LOOKUP_TYPES.has(String(form.entity)) && !form.resultMode;
  const actions = data.actions ?? [];
  const finds = actions.some(
    (action) => action.action === 'find' && LOOKUP_TYPES.has(String(action.type)),
  );
  const changes = actions.some(
    (action) =>
      ['add', 'update', 'delete'].includes(String(action.action)) &&
      LOOKUP_TYPES.has(String(action.type)),
  );
  return finds && !changes;
}

const INSTRUCTION_LINES = new Set([
  'review the reminder below before saving',
  'review the note below before saving',
  'review the document below before saving',
  'choose filters and click search',
  'select a category and click search',
  'kiểm tra thông tin nhắc nhở bên dưới trước khi lưu',
]);

const isInstruction = (line: string) =>
  INSTRUCTION_LINES.has(
    line
      .trim()
      .replace(/[.!?。]+$/u, '')
      .trim()
      .toLocaleLowerCase(),
  );

export function replyText(message: ChatMessage): string {
  if (message.role !== 'assistant') return message.content;
  if (message.content.trim() === '' || isFormOnlyReply(message)) return '';
  if (!isLookupOnlyReply(message)) return message.content;
  return message.content
    .split('\n')
    .filter((line) => !isInstruction(line))
    .join('\n')
    .trim();
}

const AUTO_FIND_ENTITIES = new Set(['task', 'routine', 'note', 'document', 'reminder']);

function cleanFilters(filters: unknown): Loose {
  const clean: Loose = {};
  if (!isRecord(filters)) return clean;
  for (const [name, value] of Object.entries(filters)) {
    if (value === undefined) continue;
    if (name === 'query' && typeof value === 'string' && value.trim() === '') continue;
    clean[name] = value;
  }
  return clean;
}

function sorted(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sorted);
  if (!isRecord(value)) return value;
  return Object.fromEntries(
    Object.keys(value)
      .sort()
      .map((key) => [key, sorted(value[key])]),
  );
}

/** The search a find form asks for: entity, operation and the filters that matter. */
export function findRequest(form: AssistantForm): {
  entity: string;
  operation: string;
  filters: Loose;
} {
  const filters = cleanFilters(form.filters);
  const operation = typeof filters.operation === 'string' ? filters.operation : 'list';
  return { entity: String(form.entity), operation, filters };
}

export function findKey(entity: unknown, operation: unknown, filters: unknown): string {
  return JSON.stringify(
    sorted({
      entity,
      operation: typeof operation === 'string' ? operation : 'list',
      filters: cleanFilters(filters),
    }),
  );
}

export const runsByItself = (form: AssistantForm | null): form is AssistantForm =>
  !!form && form.action === 'find' && AUTO_FIND_ENTITIES.has(String(form.entity));

export function matchesFindForm(action: AssistantAction, form: AssistantForm): boolean {
  if (action.action !== 'find' || action.success === false) return false;
  if (
    action.type !== form.entity ||
    (action.resultMode ?? undefined) !== (form.resultMode ?? undefined)
  )
    return false;
  if (!Array.isArray(action.results)) return false;
  const request = findRequest(form);
  const actionOperation =
    action.operation ?? (isRecord(action.filters) ? action.filters.operation : undefined);
  return (
    findKey(action.type, actionOperation, action.filters) ===
    findKey(request.entity, request.operation, request.filters)
  );
}

/** The form a reply button opens. */
export function buttonForm(
  button: ReplyButton,
  current: AssistantForm | null,
  firstAction?: AssistantAction,
): AssistantForm {
  const entity =
    button.entity ?? (typeof current?.entity === 'string' ? current.entity : undefined) ?? 'task';
  if (button.kind === 'filter' || entity === 'document')
    return {
      action: 'find',
      entity,
      filters: isRecord(button.filters) ? { ...button.filters } : {},
    };
  const sameCreate = current?.action === 'create' && current.entity === entity;
  const base = sameCreate
    ? isRecord(current.data)
      ? current.data
      : {}
    : isRecord(firstAction?.data)
      ? firstAction.data
      : {};
  const data = { ...base, ...(isRecord(button.data) ? button.data : {}) };
  return sameCreate
    ? { ...current, action: 'create', entity, data }
    : { action: 'create', entity, data };
}

/** The reply's buttons: the guide buttons when the member is there, else the quick ones. */
export function replyButtons(message: ChatMessage): ReplyButton[] {
  const data = replyData(message);
  return (data.guide_buttons !== undefined ? data.guide_buttons : data.quick_buttons) ?? [];
}

/** After a form gave a result: next pending form, no more questions, no buttons, one more action. */
export function afterFormResult(
  data: AssistantReplyData,
  result?: AssistantAction,
): AssistantReplyData {
  const [next, ...rest] = data.pendingForms ?? [];
  return {
    ...data,
    form: next ?? null,
    pendingForms: rest,
    needs_more_info: false,
    guide_buttons: [],
    quick_buttons: [],
    actions: result ? [...(data.actions ?? []), result] : (data.actions ?? []),
  };
}
