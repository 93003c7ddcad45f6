// The reminders module: the cards of the account's reminder entries with their filters, and the
// details, editor and delete confirmation they open.
import { BellRing } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { useCloseMenusOnOutside } from '../../kit/actions-menu';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { EmptyState } from '../../kit/kit-pieces';
import { useNow } from '../../kit/use-now';
import type { DateFormat, TimeFormat } from '../../model';
import type {
  ReadyWorkspace,
  WorkspaceController,
  WorkspaceState,
} from '../../store/workspace-contract';
import { ReminderEntryDetails } from './reminder-entry-details';
import { reminderDraftKey } from '../../content/drafts/draft-keys';
import { ReminderEntryEditor } from '../../content/reminders/reminder-entry-editor';
import { ReminderCard } from './reminder-card';
import { RemindersToolbar } from './reminders-toolbar';
import { useReminderCommands } from './use-reminder-commands';
import { useReminderFilters } from './use-reminder-filters';
import { useReminderPanels } from './use-reminder-panels';
import './reminders-content.css';

export interface RemindersContentProps {
  workspace: WorkspaceState;
  controller?: WorkspaceController;
  /** A counter: a value not seen before opens the create editor. */
  createRequest: number;
  onCreateHandled(): void;
  /** A new request opens the details of that entry when it exists. */
  openRequest?: { id: string } | null;
  onOpenHandled?(): void;
}

const SYSTEM_ZONE = (() => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
})();

export function RemindersContent({ workspace, ...rest }: RemindersContentProps) {
  if (workspace.kind !== 'ready') return null;
  return <ReadyReminders workspace={workspace} {...rest} />;
}

function ReadyReminders({
  workspace,
  controller,
  ...requests
}: RemindersContentProps & { workspace: ReadyWorkspace }) {
  const { t, locale } = useLanguage();
  const now = useNow();
  useCloseMenusOnOutside();
  const zone = workspace.timezone ?? SYSTEM_ZONE;
  const dateFormat: DateFormat = workspace.preferences?.dateFormat ?? 'DD/MM/YYYY';
  const timeFormat: TimeFormat = workspace.preferences?.timeFormat ?? '24h';
  const filters = useReminderFilters(workspace, now, locale);
  const commands = useReminderCommands(controller);
  const panels = useReminderPanels({ workspace, commands, ...requests });
  const { busy, busyRef, error, setStarred, setActive } = commands;
  const { viewed, edited, deleting } = panels;
  const readOnly = !controller?.command;

  return (
    <section className="reminders-content" aria-label={t('nav.reminders', 'Reminders')}>
      <RemindersToolbar filters={filters} canCreate={!readOnly} onCreate={panels.openCreate} />
      {error ? (
        <p role="alert" className="reminders-error">
          {error}
        </p>
      ) : null}
      {filters.shown.length === 0 ? (
        <EmptyState
          icon={<BellRing size={28} />}
          title={t('reminderEntries.noResults', 'No reminders found')}
          description={t('reminderEntries.emptyHelp', 'Create a reminder or change your filters.')}
          data-tour="reminder-cards"
        />
      ) : (
        <div className="reminder-board" data-layout={filters.layout} data-tour="reminder-cards">
          {filters.shown.map((entry) => (
            <ReminderCard
              key={entry.id}
              entry={entry}
              now={now}
              zone={zone}
              dateFormat={dateFormat}
              timeFormat={timeFormat}
              category={filters.categoryOf(entry)}
              busy={busy}
              locked={busy || readOnly}
              readOnly={readOnly}
              onOpen={() => panels.openView(entry.id)}
              onEdit={() => panels.openEdit(entry.id)}
              onStar={(starred) => void setStarred(entry, starred)}
              onDelete={() => panels.askDelete(entry.id)}
              onActiveChange={(active) => void setActive(entry, active)}
            />
          ))}
        </div>
      )}
      {viewed ? (
        <ReminderEntryDetails
          entry={viewed}
          workspace={workspace}
          now={now}
          busy={busy}
          error={error}
          onClose={() => {
            if (!busyRef.current) panels.closePanel();
          }}
          onEdit={() => panels.openEdit(viewed.id)}
          onActiveChange={readOnly ? undefined : (active) => void setActive(viewed, active)}
          onStarChange={readOnly ? undefined : (starred) => setStarred(viewed, starred)}
        />
      ) : null}
      {panels.creating || edited ? (
        <ReminderEntryEditor
          key={panels.editorKey}
          entry={edited}
          controller={controller}
          timezone={zone}
          categories={workspace.reminderGroups}
          onClose={panels.closePanel}
          draftKey={reminderDraftKey(edited?.id ?? null)}
          draftBaseRevision={edited?.revision ?? null}
        />
      ) : null}
      <ConfirmDialog
        isOpen={deleting !== undefined}
        title={t('reminderEntries.delete', 'Delete reminder?')}
        message={
          <>
            <strong>{deleting?.title}</strong>{' '}
            {t(
              'reminderEntries.deleteMessage',
              'This reminder will be removed from your devices after sync.',
            )}
          </>
        }
        confirmLabel={t('common.confirm', 'Confirm')}
        loading={busy}
        onConfirm={() => void panels.confirmDelete()}
        onCancel={panels.cancelDelete}
      />
    </section>
  );
}
