// The regional card: the account's time zone and its date and time formats, with a preview of
// the current moment as the interface will show it. Also used by the shell's profile dialog.
import { Check, Globe, Loader2 } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import type { DateFormat, TimeFormat } from '../../model';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import { SearchableSelect } from '../../kit/searchable-select';
import { useNow } from '../../kit/use-now';
import type {
  ReadyWorkspace,
  WorkspaceController,
  WorkspaceState,
} from '../../store/workspace-contract';
import {
  DEFAULT_DATE_FORMAT,
  DEFAULT_TIME_FORMAT,
  checkZone,
  previewText,
  systemZone,
  timezoneChoices,
  timezoneLabel,
} from './regional-format';

export const SAVED_NOTICE_MS = 3_000;

export interface RegionalSettingsProps {
  workspace: WorkspaceState;
  controller: WorkspaceController;
  compact?: boolean;
}

export function RegionalSettings({
  workspace,
  controller,
  compact = false,
}: RegionalSettingsProps) {
  if (workspace.kind !== 'ready' || !controller.saveTimezone) return null;
  return <RegionalCard workspace={workspace} controller={controller} compact={compact} />;
}

interface Shown {
  timezone: string;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
}

interface RegionalCardProps {
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  compact: boolean;
}

function RegionalCard({ workspace, controller, compact }: RegionalCardProps) {
  const { t } = useLanguage();
  const headingId = useId();
  const now = useNow();
  const preferences = workspace.preferences;
  const source: Shown = {
    timezone: workspace.timezone || systemZone(),
    dateFormat: preferences?.dateFormat ?? DEFAULT_DATE_FORMAT,
    timeFormat: preferences?.timeFormat ?? DEFAULT_TIME_FORMAT,
  };
  const [shown, setShown] = useState<Shown>(source);
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState(false);

  // Until the user changes a field, the account's own values follow what the workspace holds.
  if (
    !dirty &&
    (shown.timezone !== source.timezone ||
      shown.dateFormat !== source.dateFormat ||
      shown.timeFormat !== source.timeFormat)
  ) {
    setShown(source);
  }

  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(savedTimer.current);
    };
  }, []);

  const zoneOptions = useMemo(
    () =>
      timezoneChoices(shown.timezone).map((zone) => ({ value: zone, label: timezoneLabel(zone) })),
    [shown.timezone],
  );
  const dateOptions = compact
    ? [
        { value: 'YYYY-MM-DD', label: 'YYYY-MM-DD' },
        { value: 'DD/MM/YYYY', label: 'DD/MM/YYYY' },
        { value: 'MM/DD/YYYY', label: 'MM/DD/YYYY' },
      ]
    : [
        {
          value: 'YYYY-MM-DD',
          label: t('account.dateFormatIso', 'YYYY-MM-DD (ISO 8601 standard, e.g. 2026-10-07)'),
        },
        {
          value: 'DD/MM/YYYY',
          label: t('account.dateFormatDayFirst', 'DD/MM/YYYY (UK / Vietnam / EU, e.g. 07/10/2026)'),
        },
        {
          value: 'MM/DD/YYYY',
          label: t('account.dateFormatMonthFirst', 'MM/DD/YYYY (US format, e.g. 10/07/2026)'),
        },
      ];
  const timeOptions = [
    { value: '24h', label: t('account.timeFormat24', '24-hour (14:30)') },
    { value: '12h', label: t('account.timeFormat12', '12-hour AM/PM (2:30 PM)') },
  ];
  const preview = previewText(new Date(now), shown.timezone, shown.dateFormat, shown.timeFormat);

  const change = (next: Partial<Shown>) => {
    setShown((current) => ({ ...current, ...next }));
    setDirty(true);
    setSaved(false);
  };

  const save = async () => {
    if (saving) return;
    setSaving(true);
    setError(false);
    setSaved(false);
    clearTimeout(savedTimer.current);
    try {
      checkZone(shown.timezone);
      await controller.saveTimezone!(shown.timezone);
      if (controller.savePreferences && preferences) {
        await controller.savePreferences({
          ...preferences,
          dateFormat: shown.dateFormat,
          timeFormat: shown.timeFormat,
        });
      }
      if (!mounted.current) return;
      setDirty(false);
      setSaved(true);
      savedTimer.current = setTimeout(() => setSaved(false), SAVED_NOTICE_MS);
    } catch {
      if (mounted.current) setError(true);
    } finally {
      if (mounted.current) setSaving(false);
    }
  };

  const hintClass = compact ? 'account-field-hint account-regional-hint' : 'account-field-hint';
  return (
    <section
      className={
        compact ? 'account-card regional-settings is-compact' : 'account-card regional-settings'
      }
      data-tour="regional-settings"
      aria-labelledby={headingId}
    >
      <div className="account-card-heading">
        <span className="account-card-icon" aria-hidden="true">
          <Globe size={18} />
        </span>
        <div>
          <h2 id={headingId}>{t('account.timezoneAndFormats', 'Timezone & Date Formats')}</h2>
          <p>
            {t(
              'account.timezoneDesc',
              'Configure your regional timezone, calendar display, and time formats.',
            )}
          </p>
        </div>
      </div>
      <div className="regional-fields">
        <div className="account-field">
          <span className="account-field-label">
            {t('account.regionalTimezone', 'Regional Timezone')}
          </span>
          <SearchableSelect
            label={t('account.timezone', 'Timezone')}
            options={zoneOptions}
            value={shown.timezone}
            onChange={(timezone) => change({ timezone })}
            disabled={saving}
          />
          <span className={hintClass}>
            {workspace.timezoneStatus ||
              t('account.timezoneHint', 'Reminders and routine executions adapt to this timezone.')}
          </span>
        </div>
        <div className="account-field">
          <span className="account-field-label">{t('account.dateFormat', 'Date Format')}</span>
          <SearchableSelect
            label={t('account.dateFormat', 'Date Format')}
            options={dateOptions}
            searchable={false}
            value={shown.dateFormat}
            onChange={(value) => change({ dateFormat: value as DateFormat })}
            disabled={saving}
          />
          <span className="account-field-hint">
            {t('account.dateFormatHint', 'Used when rendering task deadlines and calendars.')}
          </span>
        </div>
        <div className="account-field">
          <span className="account-field-label">{t('account.timeFormat', 'Time Format')}</span>
          <SearchableSelect
            label={t('account.timeFormat', 'Time Format')}
            options={timeOptions}
            searchable={false}
            value={shown.timeFormat}
            onChange={(value) => change({ timeFormat: value as TimeFormat })}
            disabled={saving}
          />
          <span className="account-field-hint">
            {t('account.timeFormatHint', 'Used for agenda items and reminder times.')}
          </span>
        </div>
      </div>
      {preview !== null && (
        <p className="account-regional-preview">
          <span>{t('account.previewSettings', 'Preview with current settings:')}</span>{' '}
          <strong>{preview}</strong>
        </p>
      )}
      {error && (
        <p role="alert" className="form-error">
          {t('account.timezoneInvalid', 'Choose a valid timezone and retry.')}
        </p>
      )}
      <div className="account-regional-actions">
        <button
          type="button"
          className="primary-button"
          disabled={saving}
          {...{ [AFTER_TYPING]: '' }}
          onClick={() => void save()}
        >
          {saving ? (
            <>
              <Loader2 size={14} className="account-spinner" aria-hidden="true" />
              {t('common.loading', 'Loading...')}
            </>
          ) : saved ? (
            <>
              <Check size={14} aria-hidden="true" />
              {t('common.success', 'Success')}
            </>
          ) : (
            t('common.saveChanges', 'Save changes')
          )}
        </button>
      </div>
    </section>
  );
}
