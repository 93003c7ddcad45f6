// @vitest-environment happy-dom
import { act, cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageProvider, useLanguage, type Locale } from '../../i18n/language';
import {
  DEFAULT_PROMPTS,
  SUGGESTED_PROMPTS_EVENT,
  SUGGESTED_PROMPTS_KEY,
  readPrompts,
  useSuggestedPrompts,
} from './suggested-prompts';

const EN = DEFAULT_PROMPTS.en;
const VI = DEFAULT_PROMPTS.vi;

function mount(locale: Locale = 'en') {
  const wrapper = ({ children }: { children?: ReactNode }) => (
    <LanguageProvider initialLocale={locale}>{children}</LanguageProvider>
  );
  return renderHook(() => ({ ...useSuggestedPrompts(), language: useLanguage() }), { wrapper });
}

const stored = () => window.localStorage.getItem(SUGGESTED_PROMPTS_KEY);

let events: unknown[] = [];
const record = (event: Event) => events.push((event as CustomEvent).detail);

beforeEach(() => {
  events = [];
  window.addEventListener(SUGGESTED_PROMPTS_EVENT, record);
});

afterEach(() => {
  cleanup();
  window.removeEventListener(SUGGESTED_PROMPTS_EVENT, record);
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe('readPrompts', () => {
  it.each([
    ['absent', null, 'en', [...EN]],
    ['absent in Vietnamese', null, 'vi', [...VI]],
    ['not JSON', '{oops', 'en', [...EN]],
    ['an object', '{"a":1}', 'en', [...EN]],
    ['an array with a number', '["a",1]', 'en', [...EN]],
    ['an empty list', '[]', 'en', []],
    ['custom texts', '["mine","yours"]', 'vi', ['mine', 'yours']],
    [
      'English defaults read in Vietnamese',
      JSON.stringify([EN[2], 'mine', EN[0]]),
      'vi',
      [VI[2], 'mine', VI[0]],
    ],
    ['Vietnamese defaults read in English', JSON.stringify([VI[3]]), 'en', [EN[3]]],
  ] as const)('%s', (_name, text, locale, expected) => {
    expect(readPrompts(text, locale)).toEqual(expected);
  });
});

describe('useSuggestedPrompts', () => {
  it('adds, edits, deletes and resets, storing the list, raising the event and keeping views in step', () => {
    const first = mount();
    const second = mount();
    expect(first.result.current.prompts).toEqual(EN);

    act(() => first.result.current.addPrompt('  Plan my week  '));
    const added = [...EN, 'Plan my week'];
    expect(JSON.parse(stored()!)).toEqual(added);
    expect(events).toEqual([JSON.stringify(added)]);
    expect(second.result.current.prompts).toEqual(added);

    // Blank and duplicate texts change nothing and announce nothing.
    act(() => second.result.current.addPrompt('   '));
    act(() => second.result.current.addPrompt('Plan my week'));
    act(() => second.result.current.addPrompt(EN[0]!));
    expect(events).toHaveLength(1);

    act(() => second.result.current.updatePrompt(1, ' Quarterly report  '));
    act(() => second.result.current.updatePrompt(0, '  '));
    act(() => second.result.current.updatePrompt(9, 'out of range'));
    const edited = [EN[0], 'Quarterly report', EN[2], EN[3], 'Plan my week'];
    expect(first.result.current.prompts).toEqual(edited);
    expect(JSON.parse(stored()!)).toEqual(edited);

    act(() => first.result.current.removePrompt(0));
    act(() => first.result.current.removePrompt(7));
    expect(second.result.current.prompts).toEqual(edited.slice(1));
    expect(events).toHaveLength(3);

    act(() => second.result.current.resetToDefaults());
    expect(stored()).toBeNull();
    expect(events.at(-1)).toBeNull();
    expect(first.result.current.prompts).toEqual(EN);
    expect(second.result.current.prompts).toEqual(EN);
  });

  it('reads an unreadable stored value as the defaults and replaces it on the next change', () => {
    window.localStorage.setItem(SUGGESTED_PROMPTS_KEY, '["fine", {"not": "text"}]');
    const view = mount();
    expect(view.result.current.prompts).toEqual(EN);
    act(() => view.result.current.removePrompt(3));
    expect(JSON.parse(stored()!)).toEqual(EN.slice(0, 3));
  });

  it('follows the interface language, keeping custom texts', () => {
    window.localStorage.setItem(SUGGESTED_PROMPTS_KEY, JSON.stringify([EN[0], 'mine']));
    const view = mount('en');
    expect(view.result.current.prompts).toEqual([EN[0], 'mine']);
    act(() => view.result.current.language.setLocale('vi'));
    expect(view.result.current.prompts).toEqual([VI[0], 'mine']);
    // A change in Vietnamese stores the Vietnamese default, which still reads back in English.
    act(() => view.result.current.addPrompt('more'));
    expect(JSON.parse(stored()!)).toEqual([VI[0], 'mine', 'more']);
    act(() => view.result.current.language.setLocale('en'));
    expect(view.result.current.prompts).toEqual([EN[0], 'mine', 'more']);
  });

  it('rereads the list when another window writes or clears the storage', () => {
    const view = mount();
    window.localStorage.setItem(SUGGESTED_PROMPTS_KEY, '["from elsewhere"]');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'other_key' }));
    });
    expect(view.result.current.prompts).toEqual(EN);
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: SUGGESTED_PROMPTS_KEY }));
    });
    expect(view.result.current.prompts).toEqual(['from elsewhere']);
    window.localStorage.clear();
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: null }));
    });
    expect(view.result.current.prompts).toEqual(EN);
  });

  it('keeps a change for the session when storage refuses it', () => {
    vi.spyOn(window.localStorage, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    const first = mount();
    const second = mount();
    act(() => first.result.current.addPrompt('kept anyway'));
    expect(stored()).toBeNull();
    expect(events).toHaveLength(1);
    expect(second.result.current.prompts).toEqual([...EN, 'kept anyway']);
    // A view opened later in the same page sees it too.
    expect(mount().result.current.prompts).toEqual([...EN, 'kept anyway']);
    vi.restoreAllMocks();
    act(() => first.result.current.resetToDefaults());
    expect(mount().result.current.prompts).toEqual(EN);
  });
});
