// The interface language: the provider at the root of the page, the hook and the stored choice.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { lookupText, type Dictionary } from './dictionary';
import { en } from './en';
import { vi } from './vi';

export type Locale = 'en' | 'vi';

export const LOCALES: readonly Locale[] = ['en', 'vi'];
export const LOCALE_STORAGE_KEY = 'talvor_user_locale_v1';
export const LOCALE_COOKIE = 'talvor_locale';

const dictionaries: Record<string, Dictionary> = { en, vi };

export type Translate = (key: string, fallback?: string) => string;

export interface LanguageValue {
  locale: Locale;
  setLocale: (code: Locale) => void;
  t: Translate;
}

/** Lookup in one language; a code without a dictionary reads English. */
export function translate(locale: string, key: string, fallback?: string): string {
  const current = Object.hasOwn(dictionaries, locale) ? dictionaries[locale] : en;
  return lookupText(current, en, key, fallback);
}

const outside: LanguageValue = {
  locale: 'en',
  setLocale: () => {},
  t: (_key, fallback) => fallback ?? '',
};

const LanguageContext = createContext<LanguageValue>(outside);

/** The stored language, or `initial` when storage holds nothing usable or cannot be read. */
export function readStoredLocale(initial: Locale): Locale {
  try {
    const stored = window.localStorage.getItem(LOCALE_STORAGE_KEY);
    return stored === 'en' || stored === 'vi' ? stored : initial;
  } catch {
    return initial;
  }
}

/** Keeps the choice for the next start; blocked or full storage only loses the memory of it. */
export function storeLocale(code: string): void {
  try {
    window.localStorage.setItem(LOCALE_STORAGE_KEY, code);
  } catch {
    // The change still applies to the open page.
  }
  try {
    document.cookie = `${LOCALE_COOKIE}=${code}; path=/; max-age=31536000; SameSite=Lax`;
  } catch {
    // As above.
  }
}

export interface LanguageProviderProps {
  children?: ReactNode;
  initialLocale?: Locale;
}

export function LanguageProvider({ children, initialLocale = 'en' }: LanguageProviderProps) {
  const [locale, setCurrent] = useState<Locale>(() => readStoredLocale(initialLocale));
  const setLocale = useCallback((code: Locale) => {
    setCurrent(code);
    storeLocale(code);
  }, []);
  const t = useCallback<Translate>((key, fallback) => translate(locale, key, fallback), [locale]);
  const value = useMemo(() => ({ locale, setLocale, t }), [locale, setLocale, t]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageValue {
  return useContext(LanguageContext);
}
