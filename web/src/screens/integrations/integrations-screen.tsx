// The API & MCP module: setup guides, the account's personal access tokens and a playground for
// API requests, as three tabs.
import { ArrowLeft } from 'lucide-react';
import { useRef, useState, type KeyboardEvent } from 'react';
import { useLanguage } from '../../i18n/language';
import type { DesktopFetch } from '../../store/desktop-fetch';
import { desktopFetch } from '../../store/session-services';
import type { ScreenProps } from '../screen-props';
import { ApiPlayground } from './api-playground';
import { IntegrationGuides } from './integration-guides';
import { TokenList } from './token-list';
import './integrations.css';

const TABS = [
  { id: 'guides', key: 'integrations.setup', text: 'API & MCP setup' },
  { id: 'tokens', key: 'integrations.tokens', text: 'Access tokens' },
  { id: 'playground', key: 'apiKeys.playgroundTitle', text: 'API Playground' },
] as const;
type TabId = (typeof TABS)[number]['id'];

export interface ApiKeysViewProps extends Pick<ScreenProps, 'controller'> {
  navigate?: ScreenProps['navigate'];
  /** The request function; on the desktop it answers actions on this PC. */
  fetcher?: DesktopFetch;
}

export function ApiKeysView({ controller, navigate, fetcher = desktopFetch }: ApiKeysViewProps) {
  const { t } = useLanguage();
  const [tab, setTab] = useState<TabId>('guides');
  const [playgroundToken, setPlaygroundToken] = useState('');
  const tabRefs = useRef<Partial<Record<TabId, HTMLButtonElement | null>>>({});

  const select = (index: number) => {
    const next = TABS[(index + TABS.length) % TABS.length].id;
    setTab(next);
    tabRefs.current[next]?.focus();
  };
  const onTabKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = TABS.findIndex((entry) => entry.id === tab);
    const moves: Record<string, number> = {
      ArrowLeft: index - 1,
      ArrowRight: index + 1,
      Home: 0,
      End: TABS.length - 1,
    };
    if (!Object.hasOwn(moves, event.key)) return;
    event.preventDefault();
    select(moves[event.key]);
  };

  const panelProps = (id: TabId) => ({
    id: `integrations-panel-${id}`,
    role: 'tabpanel',
    'aria-labelledby': `integrations-tab-${id}`,
    hidden: tab !== id,
  });

  return (
    <div className="integrations-page">
      <header className="integrations-header">
        <div>
          <h1>{t('integrations.title', 'API & MCP')}</h1>
          <p>
            {t(
              'integrations.subtitle',
              'Connect your tools, manage access and try requests in one place.',
            )}
          </p>
        </div>
        {navigate && (
          <button
            type="button"
            className="secondary-button"
            onClick={() => void navigate('dashboard')}
          >
            <ArrowLeft size={16} aria-hidden="true" />
            {t('account.backToDashboard', 'Back to Dashboard')}
          </button>
        )}
      </header>
      <div
        className="integrations-tabs"
        role="tablist"
        aria-label={t('integrations.sections', 'Integration sections')}
        data-tour="integration-tabs"
        onKeyDown={onTabKey}
      >
        {TABS.map((entry) => (
          <button
            key={entry.id}
            ref={(element) => {
              tabRefs.current[entry.id] = element;
            }}
            id={`integrations-tab-${entry.id}`}
            type="button"
            role="tab"
            aria-selected={tab === entry.id}
            aria-controls={`integrations-panel-${entry.id}`}
            tabIndex={tab === entry.id ? 0 : -1}
            className={`integrations-tab${tab === entry.id ? ' is-active' : ''}`}
            onClick={() => setTab(entry.id)}
          >
            {t(entry.key, entry.text)}
          </button>
        ))}
      </div>
      <div className="integrations-content" data-tour="integration-content">
        <section className="integrations-main-column integrations-panel" {...panelProps('tokens')}>
          <h2>{t('apiKeys.activeKeys', 'Active API Keys')}</h2>
          <p className="integrations-panel-line">
            {t(
              'apiKeys.tokensSubheader',
              'Generate secret bearer tokens for official CLI, Python/FastAPI automations, and MCP.',
            )}
          </p>
          <TokenList controller={controller} fetcher={fetcher} onCreated={setPlaygroundToken} />
        </section>
        <section
          className="integrations-main-column integrations-panel"
          {...panelProps('playground')}
        >
          <h2>{t('apiKeys.playgroundTitle', 'API Playground')}</h2>
          <p className="integrations-panel-line">
            {t(
              'apiKeys.playgroundDesc',
              'Execute endpoints directly or test sample requests returning standard Talvor API JSON format.',
            )}
          </p>
          <ApiPlayground
            controller={controller}
            fetcher={fetcher}
            token={playgroundToken}
            onTokenChange={setPlaygroundToken}
          />
        </section>
        <section className="integrations-side-column integrations-panel" {...panelProps('guides')}>
          <h2>{t('apiKeys.guidesTitle', 'Quick Integration Guides')}</h2>
          <p className="integrations-panel-line">
            {t('apiKeys.guidesSubtitle', 'cURL, Python, and Claude MCP examples.')}
          </p>
          <IntegrationGuides origin={controller.apiOrigin ?? ''} />
        </section>
      </div>
    </div>
  );
}

export default function IntegrationsScreen({ controller, navigate }: ScreenProps) {
  return <ApiKeysView controller={controller} navigate={navigate} />;
}
