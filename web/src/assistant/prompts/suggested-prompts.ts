// The suggested prompts of the assistant: the defaults per language and the user's own list,
// kept in local storage and shared by every open view through a window event.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useLanguage, type Locale } from '../../i18n/language';

export const SUGGESTED_PROMPTS_KEY = 'talvor_custom_suggested_prompts_v1';
export const SUGGESTED_PROMPTS_EVENT = 'talvor:suggested-prompts-changed';

// Same order in every language: a stored default is recognised by its position.
export const DEFAULT_PROMPTS: Readonly<Record<Locale, readonly string[]>> = {
  en: [
    'What tasks are due in the next 3 days?',
    'Create high-priority quarterly report task for this Friday',
    'Set up daily morning workout routine at 6:00 AM',
    'Count unfinished urgent tasks',
  ],
  vi: [
    'Những công việc nào đến hạn trong 3 ngày tới?',
    'Tạo công việc báo cáo quý ưu tiên cao cho thứ Sáu này',
    'Thiết lập thói quen tập thể dục buổi sáng hằng ngày lúc 6:00 sáng',
    'Đếm các công việc khẩn cấp chưa hoàn thành',
  ],
};

export interface SuggestedPrompts {
  prompts: string[];
  addPrompt(text: string): void;
  removePrompt(index: number): void;
  updatePrompt(index: number, text: string): void;
  resetToDefaults(): void;
}

/** The list a stored text stands for; defaults of any language read as the current language's. */
export function readPrompts(stored: string | null, locale: Locale): string[] {
  const defaults = DEFAULT_PROMPTS[locale] ?? DEFAULT_PROMPTS.en;
  if (stored === null) return [...defaults];
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return [...defaults];
  }
  if (!Array.isArray(parsed) || !parsed.every((item) => typeof item === 'string')) {
    return [...defaults];
  }
  return (parsed as string[]).map((text) => {
    for (const list of Object.values(DEFAULT_PROMPTS)) {
      const position = list.indexOf(text);
      if (position >= 0) return defaults[position] ?? text;
    }
    return text;
  });
}

// A change that storage refused still holds for the rest of this page's life.
let unsaved: { text: string | null } | null = null;

function readStored(): string | null {
  if (unsaved) return unsaved.text;
  try {
    return window.localStorage.getItem(SUGGESTED_PROMPTS_KEY);
  } catch {
    return null;
  }
}

function store(text: string | null): void {
  try {
    if (text === null) window.localStorage.removeItem(SUGGESTED_PROMPTS_KEY);
    else window.localStorage.setItem(SUGGESTED_PROMPTS_KEY, text);
    unsaved = null;
  } catch {
    unsaved = { text };
  }
  window.dispatchEvent(new CustomEvent(SUGGESTED_PROMPTS_EVENT, { detail: text }));
}

export function useSuggestedPrompts(): SuggestedPrompts {
  const { locale } = useLanguage();
  const [stored, setStoredState] = useState<string | null>(readStored);
  const current = useRef({ stored, locale });
  useLayoutEffect(() => {
    current.current.locale = locale;
  }, [locale]);

  const setStored = useCallback((text: string | null) => {
    current.current.stored = text;
    setStoredState(text);
  }, []);

  useEffect(() => {
    const onChange = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      setStored(typeof detail === 'string' || detail === null ? detail : readStored());
    };
    // Another window wrote the key or cleared storage: storage holds the truth again.
    const onStorage = (event: StorageEvent) => {
      if (event.key !== null && event.key !== SUGGESTED_PROMPTS_KEY) return;
      unsaved = null;
      setStored(readStored());
    };
    window.addEventListener(SUGGESTED_PROMPTS_EVENT, onChange);
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener(SUGGESTED_PROMPTS_EVENT, onChange);
      window.removeEventListener('storage', onStorage);
    };
  }, [setStored]);

  const prompts = useMemo(() => readPrompts(stored, locale), [stored, locale]);

  const change = useCallback(
    (edit: (list: string[]) => string[] | null) => {
      const { stored: text, locale: language } = current.current;
      const next = edit(readPrompts(text, language));
      if (!next) return;
      const serialised = JSON.stringify(next);
      setStored(serialised);
      store(serialised);
    },
    [setStored],
  );

  const addPrompt = useCallback(
    (text: string) =>
      change((list) => {
        const prompt = text.trim();
        return prompt && !list.includes(prompt) ? [...list, prompt] : null;
      }),
    [change],
  );
  const removePrompt = useCallback(
    (index: number) =>
      change((list) =>
        index >= 0 && index < list.length ? list.filter((_, at) => at !== index) : null,
      ),
    [change],
  );
  const updatePrompt = useCallback(
    (index: number, text: string) =>
      change((list) => {
        const prompt = text.trim();
        if (!prompt || index < 0 || index >= list.length) return null;
        return list.map((item, at) => (at === index ? prompt : item));
      }),
    [change],
  );
  const resetToDefaults = useCallback(() => {
    setStored(null);
    store(null);
  }, [setStored]);

  return { prompts, addPrompt, removePrompt, updatePrompt, resetToDefaults };
}
