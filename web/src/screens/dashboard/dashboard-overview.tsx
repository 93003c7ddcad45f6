// The dashboard: summary tiles, the customizable widget grid with its gallery, the panels its
// items open in, and the assistant composer whose text is handed on to the chat module.
import { EyeOff, Plus } from 'lucide-react';
import {
  useCallback,
  useMemo,
  useRef,
  useState,
  type FormEvent,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import {
  AssistantComposer,
  type AssistantQuickActionKind,
} from '../../assistant/assistant-composer';
import {
  ASSISTANT_CONTENT_MAX_CHARACTERS,
  ASSISTANT_INPUT_MAX_CHARACTERS,
  measureAssistantInput,
} from '../../assistant/input-measure';
import { useLanguage } from '../../i18n/language';
import { useConfirmation } from '../../kit/confirm-dialog';
import { ModalDialog } from '../../kit/modal-dialog';
import { useBeforeNavigate } from '../../kit/panel-host';
import { useSortableCards } from '../../kit/sortable-cards';
import { useNow } from '../../kit/use-now';
import { userMessage } from '../../kit/user-message';
import {
  formatDateTime,
  subtasksOf,
  type DateFormat,
  type TaskEntity,
  type TimeFormat,
} from '../../model';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import { NoteEditor } from '../../content/notes/note-editor';
import { NoteReader } from '../notes/note-reader';
import { ReminderEntryDetails } from '../reminders/reminder-entry-details';
import { ReminderEntryEditor } from '../../content/reminders/reminder-entry-editor';
import type { ModuleId } from '../registry';
import { TaskDetailsView } from '../tasks/task-details-view';
import { useMasonryRows } from '../tasks/use-masonry-rows';
import {
  defaultLayout,
  gridEntries,
  isShownOnDesktop,
  moveWidget,
  readLayout,
  reorderLayout,
  toggleVisible,
  toggleWidth,
  writeLayout,
  type WidgetEntry,
  type WidgetKey,
} from './dashboard-layout';
import { dashboardSummary, sampleWorkspace } from './dashboard-summary';
import { SummaryTiles, WidgetCard, widgetTitle, type WidgetActions } from './dashboard-widgets';
import './dashboard.css';

/** Where the dashboard leaves a quick-capture text for the chat module to pick up. */
export const INITIAL_CHAT_PROMPT_KEY = 'talvor_initial_chat_prompt';

const SYSTEM_ZONE = (() => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
})();

/** The alert for a quick-capture text over the assistant's limits, or null when it may go. */
export function quickCaptureLimit(
  text: string,
  t: (key: string, english: string) => string,
): string | null {
  const measure = measureAssistantInput(text);
  if (!measure.exceeded) return null;
  if (measure.inputCharacters > ASSISTANT_INPUT_MAX_CHARACTERS) {
    return t('dashboard.messageTooLong', 'Message exceeds 16,000 characters.');
  }
  if (measure.contentCharacters > ASSISTANT_CONTENT_MAX_CHARACTERS) {
    return t(
      'chat.contentLimitExceeded',
      'Content exceeds 10,000 characters. Please shorten the content block.',
    );
  }
  return t(
    'chat.wordLimitExceeded',
    'Instructions exceed 200 words ({count}/200 words). Please shorten the request.',
  ).replace('{count}', String(measure.wordCount));
}

export interface DashboardOverviewProps {
  compact?: boolean;
  workspace: ReadyWorkspace;
  controller: WorkspaceController;
  onNavigate(module: ModuleId): unknown;
  onCreateTask?(): void;
  onQuickAction?(kind: AssistantQuickActionKind): void;
}

type NotePanel = { id: string; mode: 'read' | 'edit' };
type ReminderPanel = { id: string; mode: 'details' | 'edit' };

export function DashboardOverview({
  workspace,
  controller,
  onNavigate,
  onCreateTask,
  onQuickAction,
}: DashboardOverviewProps) {
  const { t } = useLanguage();
  const now = useNow();
  const confirm = useConfirmation();
  const beforeNavigate = useBeforeNavigate();
  const zone = workspace.timezone ?? SYSTEM_ZONE;
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const timeFormat: TimeFormat = workspace.preferences?.timeFormat ?? '24h';

  const [layout, setLayout] = useState<WidgetEntry[]>(() => readLayout());
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [error, setError] = useState('');
  const [customizing, setCustomizing] = useState(false);
  const [taskId, setTaskId] = useState<string | null>(null);
  const [notePanel, setNotePanel] = useState<NotePanel | null>(null);
  const [reminderPanel, setReminderPanel] = useState<ReminderPanel | null>(null);
  const [galleryOpen, setGalleryOpen] = useState(false);
  const [composerText, setComposerText] = useState('');
  const [announcement, setAnnouncement] = useState('');

  const summary = useMemo(() => dashboardSummary(workspace, now, zone), [workspace, now, zone]);
  const display = { now, zone, dateFormat, timeFormat };

  const changeLayout = useCallback((change: (current: WidgetEntry[]) => WidgetEntry[]) => {
    setLayout((current) => {
      const next = change(current);
      writeLayout(next);
      return next;
    });
  }, []);

  // ---- the widget grid ---------------------------------------------------------------------
  const gridRef = useRef<HTMLDivElement>(null);
  const shown = gridEntries(layout);
  const shownKeys = shown.map((entry) => entry.key);
  const metrics = layout.find((entry) => entry.key === 'metrics');
  const sortable = useSortableCards({
    grid: gridRef,
    keys: shownKeys,
    onCommit: (keys) => changeLayout((current) => reorderLayout(current, keys)),
    onFinish: (key, keys, canceled) => {
      const entry = layout.find((candidate) => candidate.key === key);
      const unchanged =
        keys.length === shownKeys.length && keys.every((k, i) => k === shownKeys[i]);
      if (canceled || unchanged || !entry) {
        setAnnouncement(t('dashboard.dragCanceled', 'Move canceled. Layout unchanged.'));
        return;
      }
      setAnnouncement(
        t('dashboard.widgetMoved', '{{name}} moved to position {{position}}.')
          .replace('{{name}}', entry.title)
          .replace('{{position}}', String(keys.indexOf(key) + 1)),
      );
    },
  });
  const order = sortable.previewKeys ?? shownKeys;
  const ordered = order
    .map((key) => shown.find((entry) => entry.key === key))
    .filter((entry): entry is WidgetEntry => entry !== undefined);
  useMasonryRows(
    gridRef,
    `${shown.map((entry) => `${entry.key}:${entry.colSpan}`).join(',')}|${customizing}`,
  );

  // ---- commands ----------------------------------------------------------------------------
  const run = useCallback(async (action: () => Promise<unknown>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(userMessage(failure));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);

  const toggleComplete = useCallback(
    async (task: TaskEntity) => {
      if (busyRef.current) return;
      if (task.status === 'completed') {
        if (controller.patch) await run(() => controller.patch!(task.id, { status: 'open' }));
        return;
      }
      const open = subtasksOf(workspace.tasks, task.id).filter((item) => item.status === 'open');
      if (open.length > 0) {
        const agreed = await confirm({
          title: t('tasks.completeSubtasks', 'Complete subtasks'),
          message: `Complete "${task.title}" and ${open.length} open descendants?`,
          variant: 'primary',
        });
        if (!agreed) return;
      }
      const ids = [task.id, ...open.map((item) => item.id)];
      if (controller.complete) await run(() => controller.complete!(task.id, ids));
    },
    [controller, workspace.tasks, confirm, run, t],
  );

  const toggleStar = useCallback(
    (task: TaskEntity) => {
      if (controller.patch) void run(() => controller.patch!(task.id, { starred: !task.starred }));
    },
    [controller, run],
  );

  const sendReminder = useCallback(
    (command: Parameters<NonNullable<WorkspaceController['command']>>[0]) => {
      if (controller.command) void run(() => controller.command!(command));
    },
    [controller, run],
  );

  // ---- panels ------------------------------------------------------------------------------
  const mayOpen = useCallback(
    async () => (beforeNavigate ? await beforeNavigate() : true),
    [beforeNavigate],
  );
  const openTask = async (id: string) => {
    if (!(await mayOpen())) return;
    setNotePanel(null);
    setReminderPanel(null);
    setTaskId(id);
  };
  const openNote = async (id: string) => {
    if (!(await mayOpen())) return;
    setTaskId(null);
    setReminderPanel(null);
    setNotePanel({ id, mode: 'read' });
  };
  const openReminder = async (id: string) => {
    if (!(await mayOpen())) return;
    setTaskId(null);
    setNotePanel(null);
    setError('');
    setReminderPanel({ id, mode: 'details' });
  };

  const actions: WidgetActions = {
    busy,
    onNavigate: (module) => void onNavigate(module),
    onToggleComplete: (task) => void toggleComplete(task),
    onToggleStar: toggleStar,
    onOpenTask: (id) => void openTask(id),
    onOpenNote: (id) => void openNote(id),
    onOpenReminder: (id) => void openReminder(id),
  };

  // ---- quick capture -----------------------------------------------------------------------
  const quickCapture = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const text = composerText;
    if (text.trim() === '' || busyRef.current) return;
    const limit = quickCaptureLimit(text, t);
    if (limit !== null) {
      window.alert(limit);
      return;
    }
    try {
      window.sessionStorage.setItem(INITIAL_CHAT_PROMPT_KEY, text);
    } catch {
      // The chat opens without the text; nothing else depends on it.
    }
    void Promise.resolve(onNavigate('chat')).then((went) => {
      if (went !== false) setComposerText('');
    });
  };

  // ---- rendering ---------------------------------------------------------------------------
  const task =
    taskId === null
      ? undefined
      : workspace.tasks.find((item) => item.id === taskId && item.deletedAt === null);
  const note =
    notePanel === null
      ? undefined
      : workspace.notes.find((item) => item.id === notePanel.id && item.deletedAt === null);
  const reminder =
    reminderPanel === null
      ? undefined
      : workspace.reminderEntries.find(
          (item) => item.id === reminderPanel.id && item.deletedAt === null,
        );

  const gallery = galleryOpen ? sampleWorkspace(now, zone, t) : null;
  const sampleSummary = gallery ? dashboardSummary(gallery, now, zone) : null;

  const dragLabel = t('dashboard.dragToReorder', 'Drag to reorder; use arrow keys to move');
  const widgets = ordered.map((entry) => {
    const index = shownKeys.indexOf(entry.key);
    return (
      <WidgetCard
        key={entry.key}
        entry={entry}
        summary={summary}
        display={display}
        actions={actions}
        placeholder={sortable.draggingKey === entry.key}
        controls={{
          dragLabel: `${dragLabel}: ${entry.title}`,
          onDragStart: (event: ReactPointerEvent<HTMLButtonElement>) =>
            sortable.start(event, entry.key),
          onMove: (step) => changeLayout((current) => moveWidget(current, entry.key, step)),
          customizing,
          first: index === 0,
          last: index === shownKeys.length - 1,
          onToggleWidth: () => changeLayout((current) => toggleWidth(current, entry.key)),
          onHide: () => changeLayout((current) => toggleVisible(current, entry.key)),
        }}
      />
    );
  });

  const showWidget = (key: WidgetKey) => {
    changeLayout((current) =>
      current.map((entry) => (entry.key === key ? { ...entry, visible: true } : entry)),
    );
    setGalleryOpen(false);
  };

  return (
    <div className="overview-container overview-compact">
      <header className="overview-header">
        <div className="overview-heading">
          <h1 className="overview-title">{t('nav.dashboard', 'Dashboard')}</h1>
          <p className="overview-subtitle">
            {t('dashboard.subtitle', 'Personal task workspace and recurring routines summary.')}
          </p>
        </div>
        <div className="overview-header-actions">
          <button
            type="button"
            className={`secondary-button widget-customize-button${customizing ? ' is-active' : ''}`}
            data-tour="dashboard-customize"
            aria-pressed={customizing}
            title={t('dashboard.customizeWidgets', 'Customize widgets layout')}
            onClick={() => {
              setCustomizing((on) => !on);
              setGalleryOpen(false);
            }}
          >
            {customizing
              ? t('dashboard.doneEditing', 'Done editing')
              : t('dashboard.widgets', 'Widgets')}
          </button>
          <button
            type="button"
            className="secondary-button create-task-button"
            title={t('tasks.createTask', 'Create task')}
            onClick={() => onCreateTask?.()}
          >
            <Plus size={16} aria-hidden="true" />
            {t('tasks.createTask', 'Create task')}
          </button>
        </div>
      </header>
      {error ? (
        <p className="form-error" role="alert">
          {error}
        </p>
      ) : null}
      {metrics?.visible ? (
        <section className="overview-metrics" aria-label={t('dashboard.keyMetrics', 'Key metrics')}>
          {customizing ? (
            <div className="overview-metrics-bar">
              <span>{t('dashboard.summaryMetrics', 'At a glance')}</span>
              <button
                type="button"
                className="icon-button"
                aria-label={t('dashboard.hideMetrics', 'Hide summary metrics cluster')}
                title={t('dashboard.hideMetrics', 'Hide summary metrics cluster')}
                onClick={() => changeLayout((current) => toggleVisible(current, 'metrics'))}
              >
                <EyeOff size={15} aria-hidden="true" />
              </button>
            </div>
          ) : null}
          <SummaryTiles summary={summary} onNavigate={(module) => void onNavigate(module)} />
        </section>
      ) : null}
      <output className="talvor-visually-hidden" aria-live="polite">
        {announcement}
      </output>
      <div
        ref={gridRef}
        className={`overview-widgets-grid${customizing ? ' is-customizing' : ''}`}
        data-tour="dashboard-widgets"
      >
        {widgets}
        {customizing ? (
          <button
            type="button"
            className="overview-add-widget"
            onClick={() => setGalleryOpen(true)}
          >
            <Plus size={18} aria-hidden="true" />
            {t('dashboard.addWidget', 'Add widget')}
          </button>
        ) : null}
      </div>
      <ModalDialog
        isOpen={galleryOpen}
        onClose={() => setGalleryOpen(false)}
        size="wide"
        title={t('dashboard.widgets', 'Widgets')}
        className="overview-widget-gallery"
        actions={
          <button
            type="button"
            className="secondary-button"
            onClick={() => {
              changeLayout(() => defaultLayout());
              setGalleryOpen(false);
            }}
          >
            {t('dashboard.resetLayout', 'Reset layout')}
          </button>
        }
      >
        {gallery && sampleSummary ? (
          <div className="overview-widget-gallery-grid">
            {layout
              .filter((entry) => isShownOnDesktop(entry.key))
              .map((entry) => {
                const title = widgetTitle(t, entry);
                const classes = ['overview-widget-preview'];
                if (entry.key === 'metrics') classes.push('overview-widget-preview-metrics');
                if (entry.visible) classes.push('is-added');
                return (
                  <div key={entry.key} className={classes.join(' ')}>
                    <div className="overview-widget-preview-frame" inert aria-hidden="true">
                      {entry.key === 'metrics' ? (
                        <SummaryTiles summary={sampleSummary} />
                      ) : (
                        <WidgetCard entry={entry} summary={sampleSummary} display={display} />
                      )}
                    </div>
                    <button
                      type="button"
                      className="overview-widget-preview-select"
                      disabled={entry.visible}
                      onClick={() => showWidget(entry.key)}
                    >
                      <Plus size={15} aria-hidden="true" />
                      {`${t('dashboard.addWidget', 'Add widget')}: ${title}`}
                    </button>
                  </div>
                );
              })}
          </div>
        ) : null}
      </ModalDialog>
      <AssistantComposer
        value={composerText}
        onChange={setComposerText}
        onSubmit={quickCapture}
        disabled={busy}
        onQuickAction={onQuickAction}
      />
      {reminder && reminderPanel?.mode === 'details' ? (
        <ReminderEntryDetails
          entry={reminder}
          workspace={workspace}
          now={now}
          busy={busy}
          error={error}
          onClose={() => {
            if (!busyRef.current) setReminderPanel(null);
          }}
          onEdit={() => setReminderPanel({ id: reminder.id, mode: 'edit' })}
          onActiveChange={(active) =>
            sendReminder({ type: 'reminderEntry.archive', id: reminder.id, archived: !active })
          }
          onStarChange={(starred) =>
            sendReminder({ type: 'reminderEntry.patch', id: reminder.id, patch: { starred } })
          }
        />
      ) : null}
      {reminder && reminderPanel?.mode === 'edit' ? (
        <ReminderEntryEditor
          entry={reminder}
          controller={controller}
          timezone={zone}
          categories={workspace.reminderGroups}
          onClose={() => setReminderPanel(null)}
        />
      ) : null}
      {note && notePanel?.mode === 'read' ? (
        <NoteReader
          key={note.id}
          note={note}
          entity="note"
          workspace={workspace}
          controller={controller}
          onClose={() => setNotePanel(null)}
          onEdit={() => setNotePanel({ id: note.id, mode: 'edit' })}
        />
      ) : null}
      {note && notePanel?.mode === 'edit' ? (
        <NoteEditor
          key={note.id}
          note={note}
          entity="note"
          groups={workspace.noteGroups}
          tags={workspace.tags}
          controller={controller}
          timezone={workspace.timezone}
          dateFormat={dateFormat}
          timeFormat={timeFormat}
          onClose={() => setNotePanel(null)}
        />
      ) : null}
      {task ? (
        <TaskDetailsView
          task={task}
          workspace={workspace}
          formatDate={(value) => formatDateTime(value, zone, dateFormat, timeFormat)}
          now={now}
          timezone={zone}
          onClose={() => setTaskId(null)}
          onEdit={() => {
            setTaskId(null);
            void onNavigate('tasks');
          }}
          onStarChange={
            controller.patch
              ? (starred) => run(() => controller.patch!(task.id, { starred }))
              : undefined
          }
        />
      ) : null}
    </div>
  );
}
