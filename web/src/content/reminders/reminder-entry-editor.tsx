// The editor of one reminder entry, new or existing: title, schedule, repeat, notification and
// description, saved as one create or one patch with an operation id kept across retries.
import { BellRing, Folder } from 'lucide-react';
import {
  Suspense,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FormEvent,
} from 'react';
import { v7 } from 'uuid';
import { LazyMarkdownEditor } from '../lazy-editor';
import { useLanguage } from '../../i18n/language';
import { DateField } from '../../kit/date-field';
import { EditorActionButton, EditorFooter } from '../../kit/editor-footer';
import { useEditorLeaveGuard } from '../../kit/editor-leave-guard';
import { useEntityManager } from '../../kit/entity-manager-context';
import { checkFormFields } from '../../kit/field-problem';
import { ContentProgress, StarToggle } from '../../kit/kit-pieces';
import { DialogHeader } from '../../kit/modal-dialog';
import { EntityPanel, usePanelCloseGuard } from '../../kit/panel-host';
import { useSaveShortcut } from '../../kit/save-shortcut';
import { SearchableSelect } from '../../kit/searchable-select';
import { TimeField } from '../../kit/time-field';
import { userMessage } from '../../kit/user-message';
import {
  ReminderEntryInput,
  canonicalJson,
  type CategoryEntity,
  type Command,
  type ReminderEntryEntity,
} from '../../model';
import type { WorkspaceController } from '../../store/workspace-contract';
import {
  REPEAT_LIMITS,
  REPEAT_PRESETS,
  customRepeatOf,
  intervalsOfCustom,
  repeatChoice,
  repeatText,
  type RepeatUnit,
} from './reminder-schedule';
import './reminder-entry-editor.css';

/** The form's members; `daysBefore` is null while its field is empty. */
export interface ReminderEntryFormState {
  groupId: string | null;
  title: string;
  description: string;
  starred?: boolean;
  anchorDate: string;
  intervalMonths: number | null;
  intervalDays?: number | null;
  daysBefore: number | null;
  time: string;
  timezone: string;
}

export interface ReminderEntryEditorProps {
  /** The entry to edit; absent: a new one. */
  entry?: ReminderEntryEntity;
  /** Laid over the entry's values (or the defaults of a new entry). */
  initialValues?: Partial<ReminderEntryFormState>;
  controller?: WorkspaceController;
  /** The account's zone; every saved entry takes it. */
  timezone: string;
  categories: readonly CategoryEntity[];
  /** Inside another form instead of a panel of its own. */
  inline?: boolean;
  onClose(): void;
  onCollapse?(): void;
  onBusyChange?(busy: boolean): void;
}

const MIN_DATE = '1900-01-01';
const MAX_DATE = '2200-12-31';

function entryFormState(entry: ReminderEntryEntity, timezone: string): ReminderEntryFormState {
  const state: ReminderEntryFormState = {
    groupId: entry.groupId ?? null,
    title: entry.title,
    description: entry.description,
    anchorDate: entry.anchorDate,
    intervalMonths: entry.intervalMonths,
    daysBefore: entry.daysBefore,
    time: entry.time,
    timezone,
  };
  if (entry.starred !== undefined) state.starred = entry.starred;
  if (entry.intervalDays !== undefined) state.intervalDays = entry.intervalDays;
  return state;
}

function newFormState(timezone: string): ReminderEntryFormState {
  return {
    groupId: null,
    title: '',
    description: '',
    anchorDate: '',
    intervalMonths: 12,
    daysBefore: 7,
    time: '09:00',
    timezone,
  };
}

/** The form without its absent members, as a `ReminderEntryInput` is checked. */
function withoutAbsent(state: ReminderEntryFormState): Record<string, unknown> {
  return Object.fromEntries(Object.entries(state).filter(([, value]) => value !== undefined));
}

export function ReminderEntryEditor({
  entry,
  initialValues,
  controller,
  timezone,
  categories: categoriesInput,
  inline = false,
  onClose,
  onCollapse,
  onBusyChange,
}: ReminderEntryEditorProps) {
  const { t } = useLanguage();
  const ids = useId();
  const manager = useEntityManager();
  const categories = manager ? manager.workspace.reminderGroups : categoriesInput;
  const liveCategories = useMemo(
    () => categories.filter((category) => category.deletedAt === null),
    [categories],
  );

  // Both fixed for one opening of the editor.
  const [base] = useState(() => (entry ? entryFormState(entry, timezone) : newFormState(timezone)));
  const [start] = useState<ReminderEntryFormState>(() => ({ ...base, ...initialValues }));
  const [form, setForm] = useState<ReminderEntryFormState>(start);
  const [custom, setCustom] = useState(() => repeatChoice(start) === 'custom');
  const [customCount, setCustomCount] = useState(() => String(customRepeatOf(start).count));
  const [customUnit, setCustomUnit] = useState<RepeatUnit>(() => customRepeatOf(start).unit);
  const [saving, setSaving] = useState(false);
  const [formError, setFormError] = useState('');
  const savingRef = useRef(false);
  const formRef = useRef<HTMLFormElement>(null);
  const entryId = useRef<string | null>(null);
  const operationIds = useRef(new Map<string, string>());

  const dirty = canonicalJson(form) !== canonicalJson(entry ? base : start);
  const customValid = !custom || intervalsOfCustom(Number(customCount), customUnit) !== null;

  const latestBusy = useRef(onBusyChange);
  useLayoutEffect(() => {
    latestBusy.current = onBusyChange;
  });
  useEffect(() => {
    latestBusy.current?.(saving);
  }, [saving]);

  // While the form holds changes, leaving the page asks first.
  useEffect(() => {
    if (!dirty) return;
    const ask = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [dirty]);

  const drawId = () => controller?.newId?.() ?? v7();

  const save = async (): Promise<boolean> => {
    if (savingRef.current) return false;
    const validation = t(
      'reminderEntries.validation',
      'Check the title, date, interval and notification time.',
    );
    // The fields' own check first: it says each problem beside its field and focuses the first.
    const fieldsValid =
      checkFormFields(formRef.current) &&
      form.title.trim() !== '' &&
      form.anchorDate >= MIN_DATE &&
      form.anchorDate <= MAX_DATE &&
      form.daysBefore !== null &&
      form.time !== '' &&
      customValid;
    if (!fieldsValid) {
      setFormError(validation);
      return false;
    }
    if (form.groupId !== null && !liveCategories.some((item) => item.id === form.groupId)) {
      setFormError(
        t(
          'reminderEntries.categoryUnavailable',
          'This category is no longer available. Choose another category or Uncategorized.',
        ),
      );
      return false;
    }
    const parsed = ReminderEntryInput.safeParse(withoutAbsent(form));
    if (!parsed.success) {
      setFormError(validation);
      return false;
    }
    if (!controller?.command) return false;

    let command: Command;
    let baseRevisions: Record<string, number> | undefined;
    if (entry) {
      const before = withoutAbsent(base);
      const patch = Object.fromEntries(
        Object.entries(parsed.data).filter(
          ([key, value]) => canonicalJson(value) !== canonicalJson(before[key] ?? null),
        ),
      );
      if (Object.keys(patch).length === 0) {
        onClose();
        return true;
      }
      command = { type: 'reminderEntry.patch', id: entry.id, patch };
      baseRevisions = { [entry.id]: entry.revision };
    } else {
      entryId.current ??= drawId();
      command = { type: 'reminderEntry.create', id: entryId.current, entry: parsed.data };
    }
    const key = canonicalJson([command, baseRevisions ?? null]);
    let operationId = operationIds.current.get(key);
    if (operationId === undefined) {
      operationId = drawId();
      operationIds.current.set(key, operationId);
    }

    savingRef.current = true;
    setSaving(true);
    setFormError('');
    try {
      await controller.command(command, operationId, baseRevisions);
    } catch (failure) {
      setFormError(userMessage(failure));
      return false;
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
    onClose();
    return true;
  };

  const guard = useEditorLeaveGuard({
    dirty,
    busy: saving,
    save,
    discard: async () => {
      onClose();
      return true;
    },
  });
  const latestGuard = useRef(guard);
  useLayoutEffect(() => {
    latestGuard.current = guard;
  });
  usePanelCloseGuard(formRef, () => latestGuard.current.requestClose());

  const close = () => {
    if (inline) {
      if (!savingRef.current) (onCollapse ?? onClose)();
    } else void guard.requestClose();
  };

  const set = (patch: Partial<ReminderEntryFormState>) =>
    setForm((current) => ({ ...current, ...patch }));

  // Setting months clears days only where the form carries the member.
  const setIntervals = (intervalMonths: number | null, intervalDays: number | null) =>
    setForm((current) => {
      const next = { ...current, intervalMonths };
      if (intervalDays !== null || 'intervalDays' in current) next.intervalDays = intervalDays;
      return next;
    });

  const chooseRepeat = (choice: string) => {
    if (choice === 'custom') {
      const start = customRepeatOf(form);
      setCustom(true);
      setCustomCount(String(start.count));
      setCustomUnit(start.unit);
      const intervals = intervalsOfCustom(start.count, start.unit)!;
      setIntervals(intervals.intervalMonths, intervals.intervalDays);
      return;
    }
    setCustom(false);
    setIntervals(choice === 'once' ? null : Number(choice), null);
  };

  const changeCustom = (count: string, unit: RepeatUnit) => {
    setCustomCount(count);
    setCustomUnit(unit);
    const intervals = intervalsOfCustom(Number(count), unit);
    if (intervals) setIntervals(intervals.intervalMonths, intervals.intervalDays);
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save();
  };

  useSaveShortcut(formRef, () => void save());

  const uncategorized = t('notes.uncategorized', 'Uncategorized');
  const categoryOptions = [
    { value: '', label: uncategorized },
    ...liveCategories.map((category) => ({ value: category.id, label: category.name })),
  ];
  // A chosen category deleted meanwhile stays named until the save reports it.
  if (form.groupId !== null && !liveCategories.some((item) => item.id === form.groupId)) {
    const gone = categories.find((item) => item.id === form.groupId);
    categoryOptions.push({ value: form.groupId, label: gone?.name ?? uncategorized });
  }
  const repeatOptions = [
    { value: 'once', label: t('reminderEntries.once', 'Once') },
    ...REPEAT_PRESETS.map((months) => ({
      value: String(months),
      label: repeatText(t, { intervalMonths: months }),
    })),
    { value: 'custom', label: t('reminderEntries.custom', 'Custom...') },
  ];
  const unitLabels: Record<RepeatUnit, string> = {
    days: t('reminderEntries.days', 'days'),
    weeks: t('reminderEntries.weeks', 'weeks'),
    months: t('reminderEntries.months', 'months'),
    years: t('reminderEntries.years', 'years'),
  };
  const heading = entry
    ? t('reminderEntries.edit', 'Edit reminder')
    : t('reminderEntries.create', 'Create reminder');
  const blocked = saving || form.title.trim() === '' || form.anchorDate === '';

  const body = (
    <form
      ref={formRef}
      className="reminder-entry-editor"
      noValidate
      aria-label={heading}
      onSubmit={submit}
    >
      <DialogHeader
        title={heading}
        icon={<BellRing size={18} />}
        busy={saving}
        onClose={close}
        actions={
          <StarToggle value={form.starred === true} onChange={(starred) => set({ starred })} />
        }
      />
      <div className="reminder-entry-editor-body talvor-scroll">
        <div className="reminder-entry-field">
          <label htmlFor={`${ids}-title`}>
            {t('reminderEntries.titleLabel', 'Title')}
            <span aria-hidden="true">{' *'}</span>
          </label>
          <input
            id={`${ids}-title`}
            type="text"
            required
            maxLength={500}
            value={form.title}
            placeholder={t('reminderEntries.titlePlaceholder', 'e.g. Renew example.com domain')}
            onChange={(event) => set({ title: event.target.value })}
          />
        </div>
        <section
          className="reminder-entry-schedule"
          aria-label={t('reminderEntries.schedule', 'Schedule')}
        >
          <h3>{t('reminderEntries.schedule', 'Schedule')}</h3>
          <div className="reminder-entry-field">
            <span className="reminder-entry-label">{t('notes.category', 'Category')}</span>
            <SearchableSelect
              label={t('notes.category', 'Category')}
              options={categoryOptions}
              value={form.groupId ?? ''}
              triggerIcon={<Folder size={14} />}
              manageLabel={t('notes.manageCategories', 'Manage Categories')}
              onManage={manager ? () => manager.manage('reminderGroup') : undefined}
              onChange={(value) => set({ groupId: value === '' ? null : value })}
            />
          </div>
          <div className="reminder-entry-field">
            <label htmlFor={`${ids}-anchor`}>
              {t('reminderEntries.anchorDate', 'Original date')}
            </label>
            <DateField
              id={`${ids}-anchor`}
              required
              min={MIN_DATE}
              max={MAX_DATE}
              value={form.anchorDate}
              onChange={(anchorDate) => set({ anchorDate })}
            />
          </div>
          <div className="reminder-entry-field">
            <span className="reminder-entry-label">{t('reminderEntries.repeat', 'Repeat')}</span>
            <SearchableSelect
              label={t('reminderEntries.repeat', 'Repeat')}
              options={repeatOptions}
              searchable={false}
              value={custom ? 'custom' : repeatChoice(form)}
              onChange={chooseRepeat}
            />
          </div>
          {custom ? (
            <fieldset className="reminder-entry-custom">
              <legend>{t('reminderEntries.every', 'Every')}</legend>
              <input
                type="number"
                aria-label={t('reminderEntries.repeatInterval', 'Repeat interval')}
                min={1}
                max={REPEAT_LIMITS[customUnit]}
                step={1}
                required
                value={customCount}
                aria-invalid={!customValid || undefined}
                onChange={(event) => changeCustom(event.target.value, customUnit)}
              />
              <select
                aria-label={t('reminderEntries.repeatUnit', 'Repeat unit')}
                value={customUnit}
                onChange={(event) => changeCustom(customCount, event.target.value as RepeatUnit)}
              >
                {(Object.keys(unitLabels) as RepeatUnit[]).map((unit) => (
                  <option key={unit} value={unit}>
                    {unitLabels[unit]}
                  </option>
                ))}
              </select>
            </fieldset>
          ) : null}
          <div className="reminder-entry-field">
            <label htmlFor={`${ids}-before`}>
              {t('reminderEntries.daysBeforeDue', 'Days before due')}
            </label>
            <input
              id={`${ids}-before`}
              type="number"
              required
              min={0}
              max={3650}
              step={1}
              value={form.daysBefore ?? ''}
              onChange={(event) =>
                set({
                  daysBefore: event.target.value === '' ? null : Number(event.target.value),
                })
              }
            />
          </div>
          <div className="reminder-entry-field">
            <label htmlFor={`${ids}-time`}>{t('reminderEntries.notifyAt', 'Notify at')}</label>
            <TimeField
              id={`${ids}-time`}
              required
              value={form.time}
              onChange={(time) => set({ time })}
            />
          </div>
        </section>
        <div className="reminder-entry-description">
          <Suspense fallback={<ContentProgress />}>
            <LazyMarkdownEditor
              label={t('tasks.description', 'Description')}
              value={form.description}
              compact
              iconOnlySource
              allowImages={false}
              onChange={(description: string) => set({ description })}
              onError={setFormError}
            />
          </Suspense>
        </div>
        {formError ? (
          <p role="alert" className="reminder-entry-error">
            {formError}
          </p>
        ) : null}
      </div>
      <EditorFooter>
        <EditorActionButton action="cancel" disabled={saving} onClick={close}>
          {t('common.cancel', 'Cancel')}
        </EditorActionButton>
        <EditorActionButton action="save" type="submit" disabled={blocked}>
          {saving ? t('common.saving', 'Saving...') : t('common.save', 'Save')}
        </EditorActionButton>
      </EditorFooter>
    </form>
  );

  if (inline) return <section className="reminder-entry-editor-inline">{body}</section>;
  return (
    <>
      <EntityPanel
        isOpen
        className="reminder-entry-editor-panel"
        aria-label={heading}
        busy={saving}
        panelSize="wide"
        onRequestClose={onClose}
        onOpenRejected={onClose}
      >
        {body}
      </EntityPanel>
      {guard.dialog}
    </>
  );
}
