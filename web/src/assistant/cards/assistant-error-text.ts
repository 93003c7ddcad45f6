// The texts the user sees for failures of the assistant's actions: known codes get a sentence of
// their own, anything else is shown as it came.

import { STORAGE_UNAVAILABLE_TEXT } from '../../kit/user-message';

export type Translate = (key: string, english: string) => string;

const DUPLICATE_PREFIX = 'TASK_DUPLICATE_24H';
// id, then an ISO-8601 instant (optional fraction, "Z" or an offset), then the title, which may
// itself hold colons.
const DUPLICATE_CODE =
  /^TASK_DUPLICATE_24H:([^:]+):(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})):([\s\S]+)$/;

function englishText(code: string): string | null {
  if (code.startsWith(DUPLICATE_PREFIX)) {
    const match = DUPLICATE_CODE.exec(code);
    return match
      ? `The task "${match[3]}" already exists within the last 24 hours. Edit the existing task or use another title.`
      : 'This task already exists within the last 24 hours. Edit the existing task or use another title.';
  }
  if (code === 'SYNC_CONFLICT')
    return 'This task was changed on another device. Use "View latest" and choose the task again to edit its newest version. Your draft is kept.';
  if (code === 'STORAGE_UNAVAILABLE') return STORAGE_UNAVAILABLE_TEXT;
  if (code === 'AI_ACTION_TOKEN_EXPIRED')
    return 'This request has expired. Refresh it before saving.';
  if (code.startsWith('AI_ACTION_TOKEN_'))
    return 'This form could not be verified. Open it again from the assistant.';
  return null;
}

function vietnameseText(code: string): string | null {
  if (code.startsWith(DUPLICATE_PREFIX)) {
    const match = DUPLICATE_CODE.exec(code);
    return match
      ? `Công việc "${match[3]}" đã tồn tại trong 24 giờ qua. Hãy sửa công việc đó hoặc dùng tiêu đề khác.`
      : 'Công việc này đã tồn tại trong 24 giờ qua. Hãy sửa công việc đó hoặc dùng tiêu đề khác.';
  }
  if (code === 'SYNC_CONFLICT')
    return 'Công việc đã được thay đổi trên thiết bị khác. Bấm "Xem mới nhất" rồi chọn lại công việc để sửa phiên bản mới nhất. Bản nháp của bạn vẫn được giữ.';
  if (code === 'STORAGE_UNAVAILABLE')
    return 'Talvor không thể ghi vào ổ đĩa của máy tính này; có thể ổ đĩa đã đầy. Thay đổi của bạn vẫn được giữ trong cửa sổ này: hãy giải phóng dung lượng rồi lưu lại.';
  if (code === 'AI_ACTION_TOKEN_EXPIRED')
    return 'Yêu cầu này đã hết hạn. Hãy làm mới trước khi lưu.';
  if (code.startsWith('AI_ACTION_TOKEN_'))
    return 'Không thể xác minh biểu mẫu này. Hãy mở lại biểu mẫu từ trợ lý.';
  return null;
}

/**
 * The text for an action failure: an error code or message (or an error whose message is one).
 * `locale` picks the language of the known codes; other texts pass through unchanged.
 */
export function assistantErrorText(
  failure: unknown,
  locale: string = 'en',
  fallback = 'Action failed. Retry.',
): string {
  const text =
    typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : '';
  if (text.trim() === '') return fallback;
  const known = locale.startsWith('vi') ? vietnameseText(text) : englishText(text);
  return known ?? text;
}
