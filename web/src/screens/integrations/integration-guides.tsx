// How to call the public API from cURL and Python and how to connect an MCP client, each example
// written for the web service this desktop talks to.
import { Check, Copy, Info } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { useCopied } from './use-copied';

const SAMPLE_TOKEN = 'tvr_your_token_here';

export function curlExample(origin: string): string {
  return [
    `curl -X POST ${origin}/api/v1/tasks \\`,
    `  -H "Authorization: Bearer ${SAMPLE_TOKEN}" \\`,
    `  -H "Content-Type: application/json" \\`,
    `  -d '{"title": "Review deployment", "priority": "high", "operationId": "019ce600-0000-7000-8000-000000000001"}'`,
  ].join('\n');
}

export function pythonExample(origin: string): string {
  return [
    'import requests',
    '',
    'res = requests.get(',
    `    "${origin}/api/v1/tasks",`,
    `    headers={"Authorization": "Bearer ${SAMPLE_TOKEN}"})`,
    'print(res.json())',
  ].join('\n');
}

export function mcpConfiguration(origin: string): string {
  return JSON.stringify(
    {
      mcpServers: {
        talvor: {
          command: 'node',
          args: ['/absolute/path/to/talvor/scripts/talvor-mcp-server.mjs'],
          env: { TALVOR_API_URL: origin, TALVOR_API_TOKEN: SAMPLE_TOKEN },
        },
      },
    },
    null,
    2,
  );
}

export function IntegrationGuides({ origin }: { origin: string }) {
  const { t } = useLanguage();
  const [copied, copy] = useCopied();
  const curl = curlExample(origin);
  return (
    <div className="integration-guides">
      <p className="integration-guides-notice">
        <Info size={16} aria-hidden="true" />
        <span>
          {t(
            'integrations.serverData',
            'API and MCP use your synced server workspace. They cannot see changes waiting to sync on a PC. Keep access tokens private.',
          )}
        </span>
      </p>
      <p className="integration-guides-line">
        {t(
          'integrations.operationIds',
          'Create a new operationId for each new change; reuse the same ID only when retrying that change.',
        )}
      </p>
      <section className="integration-example">
        <div className="integration-example-heading">
          <h3>{t('apiKeys.curlExample', 'cURL Example')}</h3>
          <button type="button" className="secondary-button" onClick={() => copy(curl)}>
            {copied ? (
              <Check size={14} aria-hidden="true" />
            ) : (
              <Copy size={14} aria-hidden="true" />
            )}
            {copied ? t('apiKeys.copied', 'Copied') : t('apiKeys.copy', 'Copy')}
          </button>
        </div>
        <pre className="integration-code">{curl}</pre>
      </section>
      <section className="integration-example">
        <h3>{t('apiKeys.pythonExample', 'Python Example')}</h3>
        <pre className="integration-code">{pythonExample(origin)}</pre>
      </section>
      <section className="integration-example">
        <h3>{t('apiKeys.mcpSetupTitle', 'MCP Server Setup')}</h3>
        <p className="integration-guides-line">
          {t(
            'apiKeys.mcpSetupDesc',
            'Configure Claude Desktop or Cursor with TALVOR_API_TOKEN to grant AI assistants access to manage your tasks and routines.',
          )}
        </p>
        <pre className="integration-code">{mcpConfiguration(origin)}</pre>
        <p className="integration-guides-line">
          {t(
            'integrations.mcpNote',
            'Use an absolute path to the Talvor MCP server script on your machine. The desktop app does not install or run an MCP server automatically.',
          )}
        </p>
      </section>
    </div>
  );
}
