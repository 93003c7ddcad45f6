// @vitest-environment happy-dom
// The text lookup, its fallbacks, the stored language and the language dialog.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi as mock } from 'vitest';
import { lookupText } from './dictionary';
import { LanguageDialog } from '../app/language-dialog';
import { LanguageProvider, LOCALE_STORAGE_KEY, translate, useLanguage } from './language';

afterEach(() => {
  cleanup();
  mock.restoreAllMocks();
});

beforeEach(() => {
  window.localStorage.clear();
  document.cookie = 'talvor_locale=; max-age=0; path=/';
});

describe('lookup', () => {
  const english = { a: { b: 'English b', deep: { leaf: 'leaf' } }, only: { en: 'only English' } };
  const other = { a: { b: 'Other b' }, extra: { x: 'x' } };

  it.each([
    ['found in the current language', 'a.b', 'fb', 'Other b'],
    ['missing segment falls back to English', 'only.en', 'fb', 'only English'],
    ['missing deeper in English too', 'a.deep.leaf', 'fb', 'leaf'],
    ['namespace in the current language', 'a', 'fb', 'fb'],
    ['ends on an object only in English', 'a.deep', 'fb', 'fb'],
    ['missing in both', 'nothing.here', 'fb', 'fb'],
    ['missing in both without fallback', 'nothing.here', '', 'nothing.here'],
    ['missing in both, fallback absent', 'nothing.here', undefined, 'nothing.here'],
    ['inherited members are not keys', 'a.constructor', 'fb', 'fb'],
  ])('%s', (_case, key, fallback, expected) => {
    expect(lookupText(other, english, key, fallback)).toBe(expected);
  });

  it('shows a Vietnamese-only key in Vietnamese and the call-site text in English', () => {
    expect(translate('en', 'shortcuts.undo', 'Undo')).toBe('Undo');
    expect(translate('vi', 'shortcuts.undo', 'Undo')).toBe('Hoàn tác');
    expect(translate('en', 'notes', 'Notes')).toBe('Notes');
    expect(translate('xx', 'common.close', 'Close')).toBe('Close');
  });
});

function Probe() {
  const { locale, setLocale, t } = useLanguage();
  return (
    <div>
      <span data-testid="locale">{locale}</span>
      <span data-testid="text">{t('common.close', 'Close')}</span>
      <span data-testid="empty">{t('nothing.at.all')}</span>
      <button type="button" onClick={() => setLocale('vi')}>
        vi
      </button>
    </div>
  );
}

describe('LanguageProvider', () => {
  it('answers English, a no-op setter and the fallback outside a provider', () => {
    render(<Probe />);
    expect(screen.getByTestId('locale').textContent).toBe('en');
    expect(screen.getByTestId('text').textContent).toBe('Close');
    expect(screen.getByTestId('empty').textContent).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'vi' }));
    expect(screen.getByTestId('locale').textContent).toBe('en');
  });

  it.each([
    [null, 'en'],
    ['vi', 'vi'],
    ['fr', 'en'],
    ['VI', 'en'],
  ])('reads the stored value %s as %s', (stored, expected) => {
    if (stored !== null) window.localStorage.setItem(LOCALE_STORAGE_KEY, stored);
    render(
      <LanguageProvider>
        <Probe />
      </LanguageProvider>,
    );
    expect(screen.getByTestId('locale').textContent).toBe(expected);
  });

  it('switches at once and keeps the choice in storage and the cookie', () => {
    render(
      <LanguageProvider>
        <Probe />
      </LanguageProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'vi' }));
    expect(screen.getByTestId('text').textContent).toBe('Đóng');
    expect(window.localStorage.getItem(LOCALE_STORAGE_KEY)).toBe('vi');
    expect(document.cookie).toContain('talvor_locale=vi');
    cleanup();
    render(
      <LanguageProvider>
        <Probe />
      </LanguageProvider>,
    );
    expect(screen.getByTestId('locale').textContent).toBe('vi');
  });

  it('ignores storage that cannot be read or written', () => {
    mock.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('blocked');
    });
    mock.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    render(
      <LanguageProvider initialLocale="vi">
        <Probe />
      </LanguageProvider>,
    );
    expect(screen.getByTestId('locale').textContent).toBe('vi');
    fireEvent.click(screen.getByRole('button', { name: 'vi' }));
    expect(screen.getByTestId('text').textContent).toBe('Đóng');
  });
});

describe('LanguageDialog', () => {
  it('marks the current language and switches on a choice', () => {
    const onClose = mock.fn();
    render(
      <LanguageProvider>
        <LanguageDialog isOpen onClose={onClose} />
        <Probe />
      </LanguageProvider>,
    );
    const english = screen.getByText('English (US)').closest('button')!;
    const vietnamese = screen.getByText('Vietnamese').closest('button')!;
    expect(english.getAttribute('aria-current')).toBe('true');
    expect(vietnamese.getAttribute('aria-current')).toBeNull();
    act(() => vietnamese.click());
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('locale').textContent).toBe('vi');
    expect(screen.getByRole('heading', { hidden: true }).textContent).toBe('Chọn ngôn ngữ');
  });
});
