// The "Task notifications" dialog: the daily notification time of every list (or of one list),
// saved list by list so that a failure part way keeps what was already sent.
import { AlarmClock, Search, X } from 'lucide-react';
import { Fragment, useEffect, useId, useRef, useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { EditorActionButton } from '../../kit/editor-footer';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import { Switch, SearchField } from '../../kit/kit-pieces';
import { ModalDialog } from '../../kit/modal-dialog';
import { TimeField } from '../../kit/time-field';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { accountTimezone } from '../../content/task-form/task-reminders-section';
import './list-notifications-dialog.css';
import { IsolatedTexts } from '../../kit/isolated-texts';

/** One list of the dialog; `id` null stands for My tasks. */
export interface NotificationList {
  id: string | null;
  name: string;
}

export type ListNotificationsScope = 'all' | NotificationList;

export interface ListNotificationsDialogProps {
  scope: ListNotificationsScope;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  onClose: () => void;
}

export interface ListNotificationSetting {
  enabled: boolean;
  time: string;
  /** The list's daily reminder, when one exists. */
  id: string | null;
  timezone: string;
}

interface Settings {
  saved: Record<string, ListNotificationSetting>;
  edited: Record<string, ListNotificationSetting>;
}

export const LIST_PAGE_SIZE = 20;
const DEFAULT_TIME = '09:00';

const keyOf = (list: NotificationList) => list.id ?? 'default';

/** The setting a list starts from: its live daily reminder, else its deleted one, else none. */
export function initialSetting(
  reminders: ReadyWorkspace['reminders'],
  listId: string | null,
  zone: string,
): ListNotificationSetting {
  const own = reminders.filter(
    (reminder) => reminder.triggerKind === 'list_daily' && reminder.listId === listId,
  );
  const reminder = own.find((candidate) => candidate.deletedAt === null) ?? own[0];
  if (!reminder || reminder.triggerKind !== 'list_daily') {
    return { enabled: false, time: DEFAULT_TIME, id: null, timezone: zone };
  }
  return {
    enabled: reminder.deletedAt === null,
    time: reminder.dailyTime || DEFAULT_TIME,
    id: reminder.id,
    timezone: reminder.timezone || zone,
  };
}

/** Whether a list can still take a notification: My tasks always, a list while live and active. */
function isActiveList(workspace: Pick<ReadyWorkspace, 'lists'>, listId: string | null): boolean {
  if (listId === null) return true;
  const list = workspace.lists.find((candidate) => candidate.id === listId);
  return !!list && list.deletedAt === null && list.archivedAt === null;
}

export function ListNotificationsDialog({
  scope,
  workspace,
  controller,
  onClose,
}: ListNotificationsDialogProps) {
  const { t } = useLanguage();
  const formId = useId();
  const all = scope === 'all';
  const zone = accountTimezone(workspace);

  // Lists and settings are taken once, when the dialog opens.
  const [lists, setLists] = useState<NotificationList[]>(() =>
    scope === 'all'
      ? [
          { id: null, name: t('tasks.myTasks', 'My tasks') },
          ...workspace.lists
            .filter((list) => list.deletedAt === null && list.archivedAt === null)
            .map((list) => ({ id: list.id, name: list.name })),
        ]
      : [scope],
  );
  const [settings, setSettingsState] = useState<Settings>(() => {
    const saved: Record<string, ListNotificationSetting> = {};
    for (const list of lists)
      saved[keyOf(list)] = initialSetting(workspace.reminders, list.id, zone);
    return { saved, edited: { ...saved } };
  });
  const settingsRef = useRef(settings);
  const updateSettings = (change: (current: Settings) => Settings) => {
    settingsRef.current = change(settingsRef.current);
    setSettingsState(settingsRef.current);
  };

  // Saving checks the lists against the workspace as it is then, not as it was at the opening.
  const workspaceRef = useRef(workspace);
  useEffect(() => {
    workspaceRef.current = workspace;
  }, [workspace]);

  const [applyAll, setApplyAll] = useState(false);
  const [common, setCommon] = useState({ enabled: true, time: DEFAULT_TIME });
  const [searchOpen, setSearchOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(0);
  const [saving, setSavingState] = useState(false);
  const savingRef = useRef(false);
  const [error, setError] = useState('');
  const [skipped, setSkipped] = useState<string[]>([]);
  const searchInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (searchOpen) searchInput.current?.focus();
  }, [searchOpen]);

  const setSaving = (value: boolean) => {
    savingRef.current = value;
    setSavingState(value);
  };

  const close = () => {
    if (!savingRef.current) onClose();
  };

  const needle = all ? query.trim().toLowerCase() : '';
  const matching = needle
    ? lists.filter((list) => list.name.toLowerCase().includes(needle))
    : lists;
  const pageCount = all ? Math.max(1, Math.ceil(matching.length / LIST_PAGE_SIZE)) : 1;
  const shownPage = Math.min(page, pageCount - 1);
  const shown = all
    ? matching.slice(shownPage * LIST_PAGE_SIZE, (shownPage + 1) * LIST_PAGE_SIZE)
    : matching;

  const editSetting = (list: NotificationList, change: Partial<ListNotificationSetting>) =>
    updateSettings((current) => ({
      ...current,
      edited: { ...current.edited, [keyOf(list)]: { ...current.edited[keyOf(list)], ...change } },
    }));

  const changeApplyAll = (checked: boolean) => {
    setApplyAll(checked);
    if (checked) {
      setSearchOpen(false);
      setQuery('');
      setPage(0);
    }
  };

  const toggleSearch = () => {
    if (searchOpen) setQuery('');
    setSearchOpen(!searchOpen);
    setPage(0);
  };

  const changeQuery = (text: string) => {
    setQuery(text);
    setPage(0);
  };

  const save = async () => {
    if (savingRef.current) return;
    setSaving(true);
    setError('');
    setSkipped([]);
    let count = 0;
    const gone: NotificationList[] = [];
    try {
      const { command, newId } = controller;
      if (!command || !newId) throw new Error('SAVE_UNAVAILABLE');
      for (const list of lists) {
        const key = keyOf(list);
        const saved = settingsRef.current.saved[key];
        const edited = settingsRef.current.edited[key];
        const wanted = applyAll ? { ...edited, ...common } : edited;
        if (saved.id === null && !wanted.enabled) continue;
        const unchanged =
          wanted.enabled === saved.enabled &&
          wanted.time === saved.time &&
          (!wanted.enabled || saved.timezone === zone);
        if (unchanged) continue;
        // A list deleted or archived since the opening would refuse the command; the others
        // are still saved and the user is told which lists were left out.
        if (!isActiveList(workspaceRef.current, list.id)) {
          gone.push(list);
          continue;
        }
        const id = saved.id ?? edited.id ?? newId();
        // The id is kept before sending, so a retry after a failure reuses it.
        updateSettings((current) => ({
          ...current,
          edited: { ...current.edited, [key]: { ...current.edited[key], id } },
        }));
        await command({
          type: 'list.reminder.set',
          id,
          listId: list.id,
          enabled: wanted.enabled,
          dailyTime: wanted.time,
          timezone: zone,
        });
        const next = { enabled: wanted.enabled, time: wanted.time, id, timezone: zone };
        updateSettings((current) => ({
          saved: { ...current.saved, [key]: next },
          edited: { ...current.edited, [key]: next },
        }));
        count += 1;
      }
      if (gone.length === 0) {
        setSaving(false);
        onClose();
        return;
      }
      setLists((current) => current.filter((list) => !gone.includes(list)));
      setSkipped(gone.map((list) => list.name));
    } catch {
      setError(
        count > 0
          ? t(
              'tasks.notificationPartialSave',
              'Some Lists were saved. Save again to retry the remaining Lists.',
            )
          : t(
              'tasks.notificationSaveError',
              'Could not save notifications. Your settings are kept here; please retry.',
            ),
      );
      if (gone.length > 0) {
        setLists((current) => current.filter((list) => !gone.includes(list)));
        setSkipped(gone.map((list) => list.name));
      }
    }
    setSaving(false);
  };

  const timeLabel = t('tasks.notificationTime', 'Notification time');

  return (
    <ModalDialog
      isOpen
      size="md"
      className="list-notification-settings"
      icon={<AlarmClock size={18} />}
      title={t('tasks.notifications', 'Task notifications')}
      description={
        all ? t('tasks.notificationsDescription', 'Choose a daily time for each List.') : scope.name
      }
      busy={saving}
      onClose={close}
      actions={
        <>
          <EditorActionButton action="cancel" disabled={saving} onClick={close}>
            {t('common.cancel', 'Cancel')}
          </EditorActionButton>
          <EditorActionButton action="save" type="submit" form={formId} disabled={saving}>
            {t('common.save', 'Save')}
          </EditorActionButton>
        </>
      }
    >
      <form
        id={formId}
        className="list-notification-form"
        aria-busy={saving || undefined}
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        {all ? (
          <div className="list-notification-toolbar">
            <label className="list-notification-apply-all">
              <input
                type="checkbox"
                checked={applyAll}
                onChange={(event) => changeApplyAll(event.target.checked)}
              />
              {t('tasks.applyToAllLists', 'Apply the same settings to all Lists')}
            </label>
            {applyAll ? null : (
              <button
                type="button"
                className="icon-button list-notification-search-toggle"
                aria-label={t('common.search', 'Search')}
                aria-pressed={searchOpen}
                onClick={toggleSearch}
              >
                {searchOpen ? (
                  <X aria-hidden="true" size={16} />
                ) : (
                  <Search aria-hidden="true" size={16} />
                )}
              </button>
            )}
          </div>
        ) : null}
        {all && searchOpen && !applyAll ? (
          <SearchField
            className="list-notification-search"
            inputRef={searchInput}
            value={query}
            onChange={changeQuery}
            placeholder={t('tasks.searchLists', 'Search Lists')}
            aria-label={t('tasks.searchLists', 'Search Lists')}
            name="list-search"
          />
        ) : null}
        {applyAll ? (
          <div className="list-notification-row">
            <label className="list-notification-switch">
              <Switch
                checked={common.enabled}
                onChange={(event) => setCommon({ ...common, enabled: event.target.checked })}
              />
              <span className="list-notification-name">{t('tasks.allLists', 'All Lists')}</span>
            </label>
            <TimeField
              required
              aria-label={timeLabel}
              value={common.time}
              disabled={!common.enabled}
              onChange={(time) => setCommon({ ...common, time })}
            />
          </div>
        ) : (
          <ul className="list-notification-rows">
            {shown.map((list) => {
              const setting = settings.edited[keyOf(list)];
              return (
                <li key={keyOf(list)} className="list-notification-row">
                  <label className="list-notification-switch">
                    <Switch
                      checked={setting.enabled}
                      onChange={(event) => editSetting(list, { enabled: event.target.checked })}
                    />
                    <span className="list-notification-name">{list.name}</span>
                  </label>
                  <TimeField
                    required
                    aria-label={`${timeLabel}: ${list.name}`}
                    value={setting.time}
                    disabled={!setting.enabled}
                    onChange={(time) => editSetting(list, { time })}
                  />
                </li>
              );
            })}
            {shown.length === 0 && needle !== '' ? (
              <li className="list-notification-empty">
                {t('tasks.noListsMatchSearch', 'No Lists match your search.')}
              </li>
            ) : null}
          </ul>
        )}
        {all && !applyAll && matching.length > LIST_PAGE_SIZE ? (
          <nav className="list-notification-pages">
            <button
              type="button"
              className="secondary-button"
              disabled={shownPage === 0}
              // A time typed on this page is kept before the page changes.
              {...{ [AFTER_TYPING]: '' }}
              onClick={() => setPage(shownPage - 1)}
            >
              {t('common.previous', 'Previous')}
            </button>
            <span>{`${shownPage + 1} / ${pageCount}`}</span>
            <button
              type="button"
              className="secondary-button"
              disabled={shownPage >= pageCount - 1}
              {...{ [AFTER_TYPING]: '' }}
              onClick={() => setPage(shownPage + 1)}
            >
              {t('common.next', 'Next')}
            </button>
          </nav>
        ) : null}
        <p className="list-notification-caption">
          {`${zone} · ${t(
            'tasks.listReminderScope',
            'Due today & overdue. For earlier alerts, set a task reminder.',
          )}`}
        </p>
        {skipped.length > 0 ? (
          <p className="list-notification-skipped" role="status">
            {t(
              'tasks.notificationListsSkipped',
              'These Lists were deleted or archived meanwhile and were not saved: {{names}}.',
            )
              .split('{{names}}')
              .map((part, index) => (
                <Fragment key={index}>
                  {index > 0 ? <IsolatedTexts texts={skipped} separator=", " /> : null}
                  {part}
                </Fragment>
              ))}
          </p>
        ) : null}
        {error ? (
          <p className="list-notification-error" role="alert">
            {error}
          </p>
        ) : null}
      </form>
    </ModalDialog>
  );
}
