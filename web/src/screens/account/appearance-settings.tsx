// The appearance card: the account's accent colour as a row of swatches, and whether the choice
// has reached the web service yet.
import { Check, Palette } from 'lucide-react';
import { useState, type CSSProperties } from 'react';
import { useLanguage } from '../../i18n/language';
import { ACCENT_COLORS, type AccentColor } from '../../model';
import type { WorkspaceController, WorkspaceState } from '../../store/workspace-contract';

// The main shade of each colour; the app's accent palette holds the full set of shades, and a
// test keeps the two equal.
export const SWATCH_SHADES: Readonly<Record<AccentColor, string>> = {
  indigo: '#4f46e5',
  blue: '#2563eb',
  teal: '#0f766e',
  green: '#15803d',
  rose: '#be123c',
  violet: '#7c3aed',
};

const COLOUR_NAMES: Readonly<Record<AccentColor, string>> = {
  indigo: 'Indigo',
  blue: 'Blue',
  teal: 'Teal',
  green: 'Green',
  rose: 'Rose',
  violet: 'Violet',
};

export interface AppearanceSettingsProps {
  workspace: WorkspaceState;
  controller: WorkspaceController;
}

export function AppearanceSettings({ workspace, controller }: AppearanceSettingsProps) {
  const { t } = useLanguage();
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  if (workspace.kind !== 'ready' || !controller.saveAppearance) return null;
  const current = workspace.primaryColor ?? 'indigo';
  const status = workspace.appearanceStatus;

  const run = async (work: () => Promise<void>) => {
    setSaving(true);
    setFailed(false);
    try {
      await work();
    } catch {
      setFailed(true);
    } finally {
      setSaving(false);
    }
  };
  const choose = (colour: AccentColor) => void run(() => controller.saveAppearance!(colour));
  const retry = () => void run(() => controller.retryAppearance!());

  const names: Record<AccentColor, string> = {
    indigo: t('appearance.indigo', COLOUR_NAMES.indigo),
    blue: t('appearance.blue', COLOUR_NAMES.blue),
    teal: t('appearance.teal', COLOUR_NAMES.teal),
    green: t('appearance.green', COLOUR_NAMES.green),
    rose: t('appearance.rose', COLOUR_NAMES.rose),
    violet: t('appearance.violet', COLOUR_NAMES.violet),
  };
  const statusText = failed
    ? t('appearance.failed', "Couldn't save your color. Choose it again to retry.")
    : status === 'pending' || status === 'unavailable'
      ? t('appearance.pending', 'Saved on this device. Waiting to sync your color.')
      : t('appearance.saved', 'Your color is saved to this account.');
  const title = t('appearance.title', 'Appearance');

  return (
    <section className="account-card appearance-settings" aria-label={title}>
      <div className="account-card-heading">
        <span className="account-card-icon" aria-hidden="true">
          <Palette size={18} />
        </span>
        <div>
          <h2>{title}</h2>
          <p>
            {t(
              'appearance.description',
              'Choose your accent color. This follows your account on web and PC.',
            )}
          </p>
        </div>
      </div>
      <div
        className="appearance-colors"
        role="group"
        aria-label={t('appearance.primaryColor', 'Primary color')}
      >
        {ACCENT_COLORS.map((colour) => {
          const chosen = colour === current;
          return (
            <button
              key={colour}
              type="button"
              className={chosen ? 'appearance-swatch is-active' : 'appearance-swatch'}
              style={{ '--swatch': SWATCH_SHADES[colour] } as CSSProperties}
              aria-label={names[colour]}
              title={names[colour]}
              aria-pressed={chosen}
              disabled={saving}
              onClick={() => choose(colour)}
            >
              {chosen && <Check size={16} aria-hidden="true" />}
            </button>
          );
        })}
      </div>
      <div className="appearance-footer">
        <output className="appearance-status">{statusText}</output>
        {status === 'unavailable' && controller.retryAppearance && (
          <button type="button" className="secondary-button" disabled={saving} onClick={retry}>
            {t('common.retry', 'Retry')}
          </button>
        )}
      </div>
    </section>
  );
}
