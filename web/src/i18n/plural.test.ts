// Counted words in both languages: the English form for one, the plural otherwise, and the one
// Vietnamese wording; the assistant's count labels as the user reads them.
import { describe, expect, it } from 'vitest';
import { countLabel } from '../assistant/cards/result-items';
import type { AssistantAction } from '../assistant/chat-types';
import { translate } from './language';
import { byCount } from './plural';

const action = (members: Partial<AssistantAction>) =>
  ({ type: 'task', operation: 'list', ...members }) as AssistantAction;

describe('counted words', () => {
  it.each([
    ['en', 0, 'items'],
    ['en', 1, 'item'],
    ['en', 2, 'items'],
    ['vi', 1, 'mục'],
    ['vi', 2, 'mục'],
  ])('%s %d reads "%s"', (locale, count, word) => {
    const t = (key: string, fallback?: string) => translate(locale, key, fallback);
    expect(byCount(count, t('common.itemsOne', 'item'), t('common.items', 'items'))).toBe(word);
  });

  it.each([
    [{ operation: 'count', count: 1 }, 0, '1 item'],
    [{ operation: 'count', count: 3 }, 0, '3 items'],
    [{}, 1, '1 Task'],
    [{}, 2, '2 Tasks'],
    [{ type: 'note' }, 1, '1 Note'],
    [{ type: 'document' }, 1, '1 Doc'],
    [{ type: 'routine', count: 5 }, 1, '1 of 5 Routines'],
  ] as const)('the count label of %j with %d shown is "%s"', (members, shown, label) => {
    const t = (key: string, fallback: string) => translate('en', key, fallback);
    expect(countLabel(action(members as Partial<AssistantAction>), shown, t)).toBe(label);
  });

  it('keeps one Vietnamese wording for every count', () => {
    const t = (key: string, fallback: string) => translate('vi', key, fallback);
    expect(countLabel(action({}), 1, t)).toBe('1 Công việc');
    expect(countLabel(action({}), 2, t)).toBe('2 Công việc');
  });
});
