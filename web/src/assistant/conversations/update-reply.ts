// Decides whether a short reply to a proposed update confirms it, cancels it or is a new request.

export type UpdateReplyKind = 'CONFIRM' | 'CANCEL' | 'DELEGATE_TO_AI';

const MAX_WORDS = 5;

const VI_NO = ['không', 'khong', 'ko', 'k', 'hông', 'hong', 'khỏi', 'khoi'];
const VI_ENOUGH = ['thôi', 'thoi', 'đủ', 'đủ rồi', 'du roi'];
const VI_CANCEL = ['hủy', 'huỷ', 'huy', 'bỏ', 'bo', 'bỏ qua', 'bo qua', 'dừng', 'dung', 'dừng lại'];
const VI_NEVER_MIND = ['thôi khỏi', 'kệ', 'ke', 'không sao', 'thôi bỏ đi'];
const VI_DOING = ['làm', 'lam', 'sửa', 'sua', 'cập nhật', 'cap nhat', 'cần', 'can', 'lưu', 'luu'];
const VI_SOFT = [
  'đi',
  'di',
  'nhé',
  'nhe',
  'nha',
  'nhá',
  'ạ',
  'a',
  'luôn',
  'luon',
  'giùm',
  'giúp',
  'với',
];
const VI_YES = [
  'có',
  'co',
  'vâng',
  'vang',
  'dạ',
  'da',
  'ừ',
  'ư',
  'uh',
  'ừm',
  'um',
  'được',
  'duoc',
  'đúng',
];
const VI_AGREE = ['đồng ý', 'dong y', 'chấp nhận'];
const VI_CONFIRM_WORDS = [
  'cập nhật',
  'cap nhat',
  'ngay',
  'luôn',
  'làm ngay',
  'tiến hành',
  'tien hanh',
  'chốt',
  'chot',
  'chốt đi',
  'làm đi',
  'lam di',
  'làm luôn',
  'sửa đi',
  'sua di',
  'sửa luôn',
];
const VI_SAVING = ['cập nhật', 'cap nhat', 'sửa', 'sua', 'lưu', 'luu'];

const EN_CANCEL = [
  'cancel',
  'stop',
  'abort',
  'no',
  'nope',
  'nah',
  'dismiss',
  'nevermind',
  'dont',
  'do not',
];
const EN_CONFIRM = [
  'yes',
  'yep',
  'yeah',
  'sure',
  'proceed',
  'confirm',
  'do it',
  'update now',
  'go ahead',
  'apply',
  'ok',
  'okay',
  'oki',
  'okie',
];

function pairs(first: readonly string[], second: readonly string[]): string[] {
  return first.flatMap((a) => second.map((b) => `${a} ${b}`));
}

const CANCEL = new Set([
  ...EN_CANCEL,
  ...VI_NO,
  ...VI_ENOUGH,
  ...VI_CANCEL,
  ...VI_NEVER_MIND,
  ...pairs([...VI_NO, ...VI_ENOUGH], ['update', ...VI_DOING]),
  ...pairs(VI_CANCEL.concat(VI_ENOUGH), VI_SOFT),
]);

const CONFIRM = new Set([
  ...EN_CONFIRM,
  ...VI_YES,
  ...VI_AGREE,
  ...VI_CONFIRM_WORDS,
  ...pairs(['ok', ...VI_YES, ...VI_AGREE], ['update', ...VI_SOFT]),
  ...pairs(['update', ...VI_SAVING], VI_SOFT),
]);

export function classifyUpdateReply(text: string): UpdateReplyKind {
  const words = text.trim().split(/\s+/u).filter(Boolean);
  if (words.length === 0 || words.length > MAX_WORDS) return 'DELEGATE_TO_AI';
  const normal = text
    .toLowerCase()
    .trim()
    .replace(/[.,!?;:…~]/gu, '')
    .replace(/\s+/gu, ' ')
    .trim()
    .normalize('NFC');
  if (CANCEL.has(normal)) return 'CANCEL';
  if (CONFIRM.has(normal)) return 'CONFIRM';
  return 'DELEGATE_TO_AI';
}
