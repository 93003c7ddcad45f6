// The API playground: sample requests sent through the desktop fetcher, so that actions are
// answered on this PC and everything else reaches the web service, with the answer shown as JSON.
import { LoaderCircle, Send } from 'lucide-react';
import { useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import type { DesktopFetch } from '../../store/desktop-fetch';
import type { WorkspaceController } from '../../store/workspace-contract';
import {
  ENDPOINTS,
  PRESETS,
  initialPayload,
  pretty,
  responseText,
  type PlaygroundMethod,
} from './playground-presets';

export interface ApiPlaygroundProps {
  controller: WorkspaceController;
  fetcher: DesktopFetch;
  token: string;
  onTokenChange(token: string): void;
}

interface Result {
  text: string;
  status: number | null;
  durationMs: number;
}

export function ApiPlayground({ controller, fetcher, token, onTokenChange }: ApiPlaygroundProps) {
  const { t } = useLanguage();
  const [presetId, setPresetId] = useState('list-tasks');
  const [method, setMethod] = useState<PlaygroundMethod>('GET');
  const [endpoint, setEndpoint] = useState('/api/v1/tasks');
  const [payload, setPayload] = useState(() => initialPayload(t));
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<Result | null>(null);

  const choose = (id: string) => {
    const preset = PRESETS.find((entry) => entry.id === id);
    if (!preset) return;
    setPresetId(preset.id);
    setMethod(preset.method);
    setEndpoint(preset.endpoint);
    if (preset.body) setPayload(pretty(preset.body(t)));
    setResult(null);
  };

  const send = async () => {
    if (busy) return;
    setBusy(true);
    setResult(null);
    const started = performance.now();
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    const typed = token.trim();
    if (typed) headers.Authorization = `Bearer ${typed}`;
    else if (controller.getAuthToken) {
      try {
        headers.Authorization = `Bearer ${await controller.getAuthToken()}`;
      } catch {
        // Without the session token the fetcher adds the account's own.
      }
    }
    let next: Result;
    try {
      const response = await fetcher(endpoint, {
        method,
        headers,
        body: method === 'POST' ? payload : undefined,
      });
      const text = await response.text();
      next = {
        text: responseText(text),
        status: response.status,
        durationMs: Math.round(performance.now() - started),
      };
    } catch (failure) {
      next = {
        text: pretty({
          error: true,
          message: failure instanceof Error ? failure.message : String(failure),
        }),
        status: null,
        durationMs: Math.round(performance.now() - started),
      };
    }
    setResult(next);
    setBusy(false);
  };

  const succeeded = result?.status != null && result.status >= 200 && result.status <= 299;
  return (
    <div className="api-playground">
      <div className="api-playground-presets">
        <h3>{t('apiKeys.presetsTitle', 'Quick Demo Presets')}</h3>
        <div className="api-playground-preset-buttons">
          {PRESETS.map((preset) => (
            <button
              key={preset.id}
              type="button"
              className={`api-preset${preset.id === presetId ? ' is-active' : ''}`}
              aria-pressed={preset.id === presetId}
              title={t(preset.descriptionKey, preset.description)}
              onClick={() => choose(preset.id)}
            >
              {preset.label}
            </button>
          ))}
        </div>
      </div>
      <div className="api-playground-line">
        <label className="api-playground-field api-playground-method">
          <span>{t('apiKeys.methodLabel', 'Method')}</span>
          <select
            value={method}
            onChange={(event) => setMethod(event.target.value as PlaygroundMethod)}
          >
            <option value="GET">GET</option>
            <option value="POST">POST</option>
          </select>
        </label>
        <label className="api-playground-field api-playground-endpoint">
          <span>{t('apiKeys.endpointLabel', 'Endpoint')}</span>
          <select value={endpoint} onChange={(event) => setEndpoint(event.target.value)}>
            {ENDPOINTS.map(([path, label]) => (
              <option key={path} value={path}>
                {label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <label className="api-playground-field">
        <span>
          {t(
            'apiKeys.tokenLabel',
            'Authorization Token (tvr_... or leave blank to use active session)',
          )}
        </span>
        <input
          type="password"
          autoComplete="off"
          spellCheck={false}
          value={token}
          placeholder={t(
            'apiKeys.tokenPlaceholder',
            'tvr_... (Optional: leave blank to use active session)',
          )}
          onChange={(event) => onTokenChange(event.target.value)}
        />
      </label>
      {method === 'POST' && (
        <label className="api-playground-field">
          <span>{t('apiKeys.payloadLabel', 'Request Payload (JSON)')}</span>
          <textarea
            rows={4}
            spellCheck={false}
            className="api-playground-payload"
            value={payload}
            onChange={(event) => setPayload(event.target.value)}
          />
        </label>
      )}
      <div className="api-playground-actions">
        <button
          type="button"
          className="primary-button"
          disabled={busy}
          {...{ [AFTER_TYPING]: '' }}
          onClick={() => void send()}
        >
          {busy ? (
            <LoaderCircle size={16} className="integrations-spinner" aria-hidden="true" />
          ) : (
            <Send size={16} aria-hidden="true" />
          )}
          {busy
            ? t('apiKeys.sendingRequest', 'Sending request...')
            : t('apiKeys.sendRequest', 'Send Request')}
        </button>
      </div>
      {result && (
        <section className="api-playground-result" aria-live="polite">
          <div className="api-playground-result-heading">
            <h4>{t('apiKeys.responseOutput', 'Response Output (JSON)')}</h4>
            <span className="api-playground-duration">({result.durationMs} ms)</span>
            {result.status !== null && (
              <span className={`api-status-badge ${succeeded ? 'is-success' : 'is-failure'}`}>
                HTTP {result.status}
              </span>
            )}
          </div>
          <pre className="api-playground-output">{result.text}</pre>
        </section>
      )}
    </div>
  );
}
