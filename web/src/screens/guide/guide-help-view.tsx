// The guide page: feature cards that start the guided tour for one feature, and quick answers,
// all searchable.
import {
  Bell,
  Bot,
  Compass,
  FileText,
  HelpCircle,
  KeyRound,
  LayoutDashboard,
  ListChecks,
  NotebookPen,
  Repeat,
  RefreshCw,
  Sparkles,
  UserRound,
  type LucideIcon,
} from 'lucide-react';
import { useMemo, useState } from 'react';
import { useLanguage, type Locale } from '../../i18n/language';
import { SearchField } from '../../kit/kit-pieces';
import { PLATFORM } from '../../model/platform';
import type { ScreenProps } from '../screen-props';
import { tourSteps } from './tour-steps';
import './guide-help-view.css';

export interface GuideHelpViewProps {
  /** Issues the shell's tour request for a guide (a module id or `overview`). */
  onStartGuide?: (guide: string) => void;
  /** Whether the reminders module has a card (true on the desktop). */
  showReminders?: boolean;
}

export interface GuideTopic {
  key: string;
  title: string;
  summary: string;
  steps: string[];
  module?: string;
  icon: LucideIcon;
}

type Translate = (key: string, fallback: string) => string;

const descriptions = (guide: string, locale: Locale) =>
  tourSteps(guide, locale).map((step) => step.description);

/** The page's topics in order, in the current language. */
export function guideTopics(t: Translate, locale: Locale, showReminders: boolean): GuideTopic[] {
  const topics: (GuideTopic | null)[] = [
    {
      key: 'dashboard',
      title: t('nav.dashboard', 'Dashboard'),
      summary: t('helpGuide.dashboardSummary', 'Build an overview that works for you.'),
      steps: descriptions('dashboard', locale),
      module: 'dashboard',
      icon: LayoutDashboard,
    },
    {
      key: 'tasks',
      title: t('helpGuide.tasks', 'Tasks'),
      summary: t('helpGuide.tasksSummary', 'Capture work and choose when to do it.'),
      steps: [
        t(
          'helpGuide.tasks1',
          'Choose Create, enter a title, then add a List or priority if needed.',
        ),
        t(
          'helpGuide.tasks2',
          'Due date is the deadline. Work on is the day you plan to work on it.',
        ),
        t(
          'helpGuide.tasks3',
          'Switch between Grid, Week and Calendar. Use Filters to narrow the results; click a title for details.',
        ),
      ],
      module: 'tasks',
      icon: ListChecks,
    },
    {
      key: 'routines',
      title: t('helpGuide.routines', 'Routines'),
      summary: t('helpGuide.routinesSummary', 'Set up work that repeats.'),
      steps: [
        t('helpGuide.routines1', 'Create a Routine, choose a repeat schedule and save it.'),
        t(
          'helpGuide.routines2',
          'A Routine creates tasks for its scheduled occurrences. Complete those tasks as usual.',
        ),
        t(
          'helpGuide.routines3',
          'Pause a Routine to stop future occurrences without deleting its history.',
        ),
      ],
      module: 'routines',
      icon: Repeat,
    },
    showReminders
      ? {
          key: 'reminders',
          title: t('nav.reminders', 'Reminders'),
          summary: t(
            'reminderEntries.intro',
            'Renewals and important dates, separate from your tasks.',
          ),
          steps: descriptions('reminders', locale),
          module: 'reminders',
          icon: Bell,
        }
      : null,
    {
      key: 'notes',
      title: t('nav.notes', 'Notes'),
      summary: t('helpGuide.notesSummary', 'Keep ideas and reference material easy to find.'),
      steps: [
        t(
          'helpGuide.notes1',
          'Create a Note for quick writing or a Document for longer reference material.',
        ),
        t(
          'helpGuide.notes2',
          'Use the editor or Markdown, organize with categories and tags, and star important items.',
        ),
        t(
          'helpGuide.notes3',
          'Save your changes before closing the editor. Search and filters help you find them later.',
        ),
      ],
      module: 'notes',
      icon: NotebookPen,
    },
    {
      key: 'documents',
      title: t('nav.documents', 'Documents'),
      summary: t('helpGuide.documentsSummary', 'Write and organize your reference material.'),
      steps: descriptions('documents', locale),
      module: 'documents',
      icon: FileText,
    },
    {
      key: 'sync',
      title: t('helpGuide.sync', 'Saving & sync'),
      summary: t('helpGuide.syncSummary', 'Understand what is saved on this device.'),
      steps: [
        t(
          'helpGuide.sync1',
          'On PC, tasks are saved locally first. Offline changes wait to sync when you reconnect.',
        ),
        t(
          'helpGuide.sync2',
          'The web app needs a connection. It cannot see PC changes that have not synced yet.',
        ),
        t(
          'helpGuide.sync3',
          `On ${PLATFORM.name}, use File → Sync now, and Edit → Preferences… to check the sync and notification status.`,
        ),
      ],
      icon: RefreshCw,
    },
    {
      key: 'reminders',
      title: t('helpGuide.reminders', `Reminders on ${PLATFORM.name}`),
      summary: t('helpGuide.remindersSummary', 'Receive reminders while Talvor is running.'),
      steps: [
        t(
          'helpGuide.reminders1',
          `Set a task reminder or a List notification schedule, and allow Talvor notifications in ${PLATFORM.name}.`,
        ),
        t(
          'helpGuide.reminders2',
          'Closing the window keeps Talvor in the tray. File → Quit stops reminders; sleeping PCs cannot show them.',
        ),
        t(
          'helpGuide.reminders3',
          `Click a notification to review its tasks. ${PLATFORM.name} Do not disturb can hide banners; check Notification Center too.`,
        ),
      ],
      icon: HelpCircle,
    },
    {
      key: 'assistant',
      title: t('helpGuide.assistant', 'Talvor Assistant'),
      summary: t('helpGuide.assistantSummary', 'Ask for help with your workspace.'),
      steps: [
        t(
          'helpGuide.assistant1',
          'Open the Assistant or Chat and describe what you want in plain language.',
        ),
        t(
          'helpGuide.assistant2',
          'Review proposed changes and confirmation requests. AI features require a connection.',
        ),
      ],
      module: 'chat',
      icon: Bot,
    },
    {
      key: 'account',
      title: t('nav.accountSettings', 'Account settings'),
      summary: t('helpGuide.accountSummary', 'Manage your profile, dates and sign-in security.'),
      steps: descriptions('account', locale),
      module: 'account',
      icon: UserRound,
    },
    {
      key: 'integrations',
      title: t('helpGuide.integrations', 'API & MCP'),
      summary: t('helpGuide.integrationsSummary', 'Connect scripts and compatible AI clients.'),
      steps: [
        t(
          'helpGuide.integrations1',
          'Open API & MCP to manage access tokens, read setup examples or try the API Playground.',
        ),
        t(
          'helpGuide.integrations2',
          'Keep tokens private. Integrations use server data and do not see unsynced PC changes.',
        ),
      ],
      module: 'api-keys',
      icon: KeyRound,
    },
  ];
  return topics.filter((topic): topic is GuideTopic => topic !== null);
}

/** Whether a topic answers the search text: its title, summary and steps, in any case. */
export function topicMatches(topic: GuideTopic, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  return [topic.title, topic.summary, ...topic.steps].join(' ').toLowerCase().includes(needle);
}

export function GuideHelpView({ onStartGuide, showReminders = true }: GuideHelpViewProps) {
  const { t, locale } = useLanguage();
  const [search, setSearch] = useState('');
  const topics = useMemo(() => guideTopics(t, locale, showReminders), [t, locale, showReminders]);
  const shown = topics.filter((topic) => topicMatches(topic, search));
  const features = shown.filter((topic) => topic.module);
  const answers = shown.filter((topic) => !topic.module);
  const searching = search.trim() !== '';
  const searchLabel = t('helpGuide.search', 'Search the guide');

  return (
    <div className="support-page guide-page">
      <header className="guide-page-header">
        <div className="guide-page-heading">
          <h1>
            <Compass aria-hidden="true" size={22} />
            {t('helpGuide.title', 'Talvor guide')}
          </h1>
          <p>
            {t('helpGuide.chooseSubtitle', 'Choose a topic and learn directly in your workspace.')}
          </p>
        </div>
        <div className="guide-search" data-tour="guide-search">
          <SearchField
            value={search}
            onChange={setSearch}
            aria-label={searchLabel}
            placeholder={searchLabel}
          />
        </div>
      </header>

      {onStartGuide ? (
        <section className="guide-overview">
          <Sparkles className="guide-overview-icon" aria-hidden="true" size={22} />
          <div className="guide-overview-text">
            <h2>{t('helpGuide.newHere', 'New to Talvor?')}</h2>
            <p>
              {t(
                'helpGuide.overviewDescription',
                'Get to know your workspace in five short steps.',
              )}
            </p>
          </div>
          <button
            type="button"
            className="primary-button"
            data-tour="replay"
            onClick={() => onStartGuide('overview')}
          >
            {t('helpGuide.explore', 'Explore Talvor')}
          </button>
        </section>
      ) : null}

      {features.length > 0 ? (
        <section className="guide-section">
          <h2 className="guide-section-title">{t('helpGuide.byFeature', 'Guides by feature')}</h2>
          <ul className="guide-topic-cards" data-tour="guide-topics">
            {features.map((topic) => {
              const Icon = topic.icon;
              const count = tourSteps(topic.module!, locale).length;
              const startLabel = t('helpGuide.startGuide', 'Start guide');
              return (
                <li key={`feature:${topic.key}`} className="guide-topic-card">
                  <div className="guide-topic-card-head">
                    <span className="guide-topic-icon">
                      <Icon aria-hidden="true" size={18} />
                    </span>
                    <h3>{topic.title}</h3>
                  </div>
                  <p className="guide-topic-summary">{topic.summary}</p>
                  <footer className="guide-topic-footer">
                    <span className="guide-topic-steps">
                      {t('helpGuide.steps', '{n} steps').replace('{n}', String(count))}
                    </span>
                    {onStartGuide ? (
                      <button
                        type="button"
                        className="secondary-button"
                        aria-label={`${startLabel}: ${topic.title}`}
                        onClick={() => onStartGuide(topic.module!)}
                      >
                        {startLabel}
                      </button>
                    ) : null}
                  </footer>
                </li>
              );
            })}
          </ul>
        </section>
      ) : null}

      {answers.length > 0 ? (
        <section className="guide-section">
          <h2 className="guide-section-title">{t('helpGuide.quickAnswers', 'Quick answers')}</h2>
          <div className="guide-answers">
            {answers.map((topic) => (
              <QuickAnswer
                // Remounted when a search starts or ends so that the open state follows it.
                key={`answer:${topic.key}:${searching}`}
                topic={topic}
                open={searching}
              />
            ))}
          </div>
        </section>
      ) : null}

      {shown.length === 0 ? (
        <p className="guide-no-results">{t('common.noResults', 'No results found.')}</p>
      ) : null}
    </div>
  );
}

function QuickAnswer({ topic, open }: { topic: GuideTopic; open: boolean }) {
  const Icon = topic.icon;
  return (
    <details className="guide-answer" open={open}>
      <summary>
        <Icon aria-hidden="true" size={16} />
        <span className="guide-answer-text">
          <strong>{topic.title}</strong>
          <small>{topic.summary}</small>
        </span>
      </summary>
      <ol>
        {topic.steps.map((step) => (
          <li key={step}>{step}</li>
        ))}
      </ol>
    </details>
  );
}

/** The guide module as the shell shows it. */
export default function GuideScreen({ onStartGuide }: ScreenProps) {
  return <GuideHelpView onStartGuide={onStartGuide} showReminders />;
}
