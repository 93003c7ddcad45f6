// Splitting a message into instruction and note content, and the three limits.
import { describe, expect, it } from 'vitest';
import { measureAssistantInput, splitAssistantInput } from './input-measure';

const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');

describe('measureAssistantInput', () => {
  it.each([
    ['200 words', words(200), false],
    ['201 words', words(201), true],
    ['exactly 16,000 characters', 'a'.repeat(16_000), false],
    ['16,001 characters in one word', 'a'.repeat(16_001), true],
    [
      '16,001 characters of a note within the other limits',
      `create a note\n\n${'b'.repeat(15_986)}`,
      true,
    ],
  ])('%s', (_name, text, exceeded) => {
    expect(text.length).toBeGreaterThan(0);
    expect(measureAssistantInput(text).exceeded).toBe(exceeded);
  });

  it('counts only the first line of a create-note request against the word limit', () => {
    const text = `please create a note:\n${words(400)}`;
    const measure = measureAssistantInput(text);
    expect(measure).toEqual({
      wordCount: 4,
      contentCharacters: words(400).length,
      inputCharacters: text.length,
      exceeded: false,
    });
  });

  it('blocks a note whose content block passes 10,000 characters', () => {
    const text = `create a note\n\n${'c'.repeat(10_001)}`;
    expect(measureAssistantInput(text)).toMatchObject({
      wordCount: 3,
      contentCharacters: 10_001,
      exceeded: true,
    });
    expect(measureAssistantInput(`create a note\n\n${'c'.repeat(10_000)}`).exceeded).toBe(false);
  });

  it('counts every word of a text that is not a note request', () => {
    expect(measureAssistantInput(`list my tasks\n${words(10)}`).wordCount).toBe(13);
    expect(measureAssistantInput('   ').wordCount).toBe(0);
  });
});

describe('splitAssistantInput', () => {
  it.each([
    ['blank line after the first line', 'Create note\n\nbody\nmore', 'Create note', 'body\nmore'],
    [
      'content on the next line',
      'Could you please add a note:\nbody',
      'Could you please add a note:',
      'body',
    ],
    [
      'marker on the first line',
      'take note with the following: body text',
      'take note with the following: ',
      'body text',
    ],
    [
      'marker and line break',
      'save a note verbatim:\n\nline one',
      'save a note verbatim:',
      'line one',
    ],
    ['edit request', 'please update note Groceries\nmilk', 'please update note Groceries', 'milk'],
    [
      'Vietnamese create request',
      'Vui lòng tạo ghi chú\nnội dung',
      'Vui lòng tạo ghi chú',
      'nội dung',
    ],
    [
      'blank line later, not right after the first',
      'create note\nline two\n\nthree',
      'create note',
      'line two\n\nthree',
    ],
  ])('%s', (_name, text, instruction, content) => {
    expect(splitAssistantInput(text)).toEqual({ instruction, content });
  });

  it.each([
    ['a chain of actions', 'create a note and then delete task X\nbody'],
    ['a word that only starts like a request', 'created notes last week\nbody'],
    ['a note request without content', 'create a note about my trip'],
    ['another request', 'create a task\nbody'],
  ])('leaves %s whole', (_name, text) => {
    expect(splitAssistantInput(text)).toEqual({ instruction: text, content: null });
  });
});
