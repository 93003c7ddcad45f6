// Limits of a message to the assistant: the instruction's words, a note's content block and the
// whole text are counted separately, because the content of a note is not read as instructions.

export const ASSISTANT_INPUT_MAX_CHARACTERS = 16_000;
export const ASSISTANT_INSTRUCTION_MAX_WORDS = 200;
export const ASSISTANT_CONTENT_MAX_CHARACTERS = 10_000;

export interface AssistantInputMeasure {
  wordCount: number;
  contentCharacters: number;
  inputCharacters: number;
  exceeded: boolean;
}

export interface AssistantInputSplit {
  instruction: string;
  /** The note's content block; null when the text is all instruction. */
  content: string | null;
}

// Word edges that also hold for Vietnamese letters, which `\b` does not know.
const START = '(?<![\\p{L}\\p{N}])';
const END = '(?![\\p{L}\\p{N}])';

const POLITE =
  '(?:please|can\\s+you|could\\s+you|bạn\\s+có\\s+thể|vui\\s+lòng|làm\\s+ơn|giúp\\s+tôi|hãy)';
const CREATE_VERB =
  '(?:(?:create|add|save|remember|take)\\s+(?:a\\s+)?note|(?:tạo|thêm|ghi\\s+nhớ|lưu)\\s+(?:một\\s+)?ghi\\s+chú)';
const CREATE_REQUEST = new RegExp(`^\\s*(?:${POLITE}\\s+)*${CREATE_VERB}(?=$|\\s|:)`, 'iu');

const EDIT_POLITE = '(?:please|vui\\s+lòng|làm\\s+ơn|giúp\\s+tôi)';
const EDIT_REQUEST = new RegExp(
  `^\\s*(?:${EDIT_POLITE}\\s+)*(?:edit|update|chỉnh\\s+sửa|sửa|cập\\s+nhật)\\s+(?:note|ghi\\s+chú)(?=$|\\s|:)`,
  'iu',
);

// "create a note and then delete ..." is a chain of actions, not a note with content.
const CHAINED = new RegExp(
  `${START}(?:and|then|và|rồi|sau\\s+đó)${END}[\\s\\S]*${START}(?:create|add|delete|tạo|thêm|xóa|xoá)${END}`,
  'iu',
);

const MARKER = new RegExp(
  `${START}(?:following|below|verbatim|phần\\s+sau|nội\\s+dung\\s+sau|như\\s+sau|nguyên\\s+văn)\\s*:[ \\t]*(?:\\r?\\n(?:[ \\t]*\\r?\\n)?)?`,
  'iu',
);

function isNoteRequest(firstLine: string): boolean {
  if (!CREATE_REQUEST.test(firstLine) && !EDIT_REQUEST.test(firstLine)) return false;
  return !CHAINED.test(firstLine);
}

function splitPoint(text: string): number | null {
  const lineBreak = text.indexOf('\n');
  const firstLine = lineBreak < 0 ? text : text.slice(0, lineBreak);
  if (!isNoteRequest(firstLine)) return null;
  const marker = MARKER.exec(text);
  if (marker && (lineBreak < 0 || marker.index < lineBreak)) return marker.index + marker[0].length;
  if (lineBreak < 0) return null;
  const afterFirst = lineBreak + 1;
  const secondBreak = text.indexOf('\n', afterFirst);
  const secondLine = secondBreak < 0 ? text.slice(afterFirst) : text.slice(afterFirst, secondBreak);
  if (secondLine.trim() === '') return secondBreak < 0 ? text.length : secondBreak + 1;
  return afterFirst;
}

export function splitAssistantInput(text: string): AssistantInputSplit {
  const point = splitPoint(text);
  if (point === null) return { instruction: text, content: null };
  return { instruction: text.slice(0, point).replace(/[\r\n]+$/, ''), content: text.slice(point) };
}

export function countWords(text: string): number {
  const trimmed = text.trim();
  return trimmed === '' ? 0 : trimmed.split(/\s+/u).length;
}

export function measureAssistantInput(text: string): AssistantInputMeasure {
  const { instruction, content } = splitAssistantInput(text);
  const wordCount = countWords(instruction);
  const contentCharacters = content?.length ?? 0;
  const inputCharacters = text.length;
  return {
    wordCount,
    contentCharacters,
    inputCharacters,
    exceeded:
      inputCharacters > ASSISTANT_INPUT_MAX_CHARACTERS ||
      wordCount > ASSISTANT_INSTRUCTION_MAX_WORDS ||
      contentCharacters > ASSISTANT_CONTENT_MAX_CHARACTERS,
  };
}
