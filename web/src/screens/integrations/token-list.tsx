// The access tokens panel's list: the token just created (shown once), the create form with the
// limit of three, the records with their dates, and the revoke confirmation.
import { Check, Copy, KeyRound, LoaderCircle, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useLanguage } from '../../i18n/language';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import type { DesktopFetch } from '../../store/desktop-fetch';
import type { WorkspaceController } from '../../store/workspace-contract';
import {
  EXPIRY_CHOICES,
  TOKEN_LIMIT,
  TokenRequestError,
  createToken,
  listTokens,
  revokeToken,
  type AccessTokenRecord,
  type ExpiryChoice,
  type TokenPorts,
} from './token-requests';
import { useCopied } from './use-copied';

export interface TokenListProps {
  controller: WorkspaceController;
  fetcher: DesktopFetch;
  /** Receives each newly created token, for the playground's token field. */
  onCreated(rawToken: string): void;
}

const dateText = (iso: string) => new Date(iso).toLocaleDateString();

export function TokenList({ controller, fetcher, onCreated }: TokenListProps) {
  const { t } = useLanguage();
  const [records, setRecords] = useState<AccessTokenRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [creating, setCreating] = useState(false);
  const [revoking, setRevoking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [created, setCreated] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [expiry, setExpiry] = useState<ExpiryChoice>(0);
  const [pending, setPending] = useState<AccessTokenRecord | null>(null);
  const [copied, copy] = useCopied();

  // Answers that arrive after the panel went away are dropped.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const ports = useRef<TokenPorts>({ fetch: fetcher });
  useEffect(() => {
    ports.current = { fetch: fetcher, token: controller.getAuthToken?.bind(controller) };
  });

  const reload = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      const next = await listTokens(ports.current, {
        refused: t('apiKeys.loadFailed', 'Failed to load API tokens'),
        network: t('apiKeys.loadNetworkError', 'Network error while loading API tokens'),
      });
      if (mounted.current) setRecords(next);
    } catch (failure) {
      if (mounted.current) setError(failureText(failure));
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, [t]);

  const firstLoad = useRef(reload);
  useEffect(() => {
    void firstLoad.current();
  }, []);

  const atLimit = records.length >= TOKEN_LIMIT;
  const trimmed = name.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === '' || creating || atLimit) return;
    setError(null);
    setNotice(null);
    setCreating(true);
    try {
      const rawToken = await createToken(ports.current, trimmed, expiry, {
        refused: t('apiKeys.createFailed', 'Failed to create API key'),
        network: t('apiKeys.createNetworkError', 'Network error while creating API key'),
      });
      if (!mounted.current) return;
      setCreated(rawToken);
      setName('');
      setNotice(
        t(
          'apiKeys.createdNotice',
          'API key created successfully! Copy it now as it will not be displayed again.',
        ),
      );
      onCreated(rawToken);
      void reload();
    } catch (failure) {
      if (mounted.current) setError(failureText(failure));
    } finally {
      if (mounted.current) setCreating(false);
    }
  };

  const confirmRevoke = async () => {
    if (!pending || revoking) return;
    setError(null);
    setNotice(null);
    setRevoking(true);
    try {
      await revokeToken(ports.current, pending.id, {
        refused: t('apiKeys.revokeFailed', 'Failed to revoke API key'),
        network: t('apiKeys.revokeNetworkError', 'Network error while revoking API key'),
      });
      if (!mounted.current) return;
      setNotice(t('apiKeys.revokedNotice', 'API key revoked successfully.'));
      setPending(null);
      void reload();
    } catch (failure) {
      if (!mounted.current) return;
      setError(failureText(failure));
      // The error area is behind the dialog; closing it lets the reason be read.
      setPending(null);
    } finally {
      if (mounted.current) setRevoking(false);
    }
  };

  const formLocked = creating || atLimit;
  return (
    <div className="token-list">
      {notice && (
        <p className="integrations-notice" role="status">
          {notice}
        </p>
      )}
      {error && (
        <p className="integrations-error" role="alert">
          {error}
        </p>
      )}
      {created && (
        <section className="token-created" aria-labelledby="token-created-heading">
          <div className="token-created-heading">
            <h3 id="token-created-heading">
              {t('apiKeys.tokenCreatedSecret', 'Save your Secret Token')}
            </h3>
            <span className="token-created-tag">
              {t('apiKeys.oneTimeDisplay', 'One-time display')}
            </span>
          </div>
          <p className="token-created-warning">
            {t(
              'apiKeys.secretWarning',
              "Make sure to copy your personal access token now. You won't be able to see it again!",
            )}
          </p>
          <div className="token-created-value">
            <code data-testid="created-token">{created}</code>
            <button type="button" className="secondary-button" onClick={() => copy(created)}>
              {copied ? (
                <Check size={14} aria-hidden="true" />
              ) : (
                <Copy size={14} aria-hidden="true" />
              )}
              {copied ? t('apiKeys.copied', 'Copied') : t('apiKeys.copy', 'Copy')}
            </button>
          </div>
        </section>
      )}
      <form className="token-form" onSubmit={(event) => void submit(event)}>
        <label className="token-form-label" htmlFor="token-name">
          {t('apiKeys.createKey', 'Create New API Key')}
        </label>
        <input
          id="token-name"
          type="text"
          required
          maxLength={100}
          value={name}
          disabled={formLocked}
          placeholder={t(
            'apiKeys.namePlaceholder',
            'Token name (e.g. CLI Laptop, Claude MCP, FastAPI Bot)',
          )}
          onChange={(event) => setName(event.target.value)}
        />
        <label className="token-form-label" htmlFor="token-expiry">
          {t('apiKeys.expiration', 'Expiration')}
        </label>
        <select
          id="token-expiry"
          value={expiry}
          disabled={formLocked}
          onChange={(event) => setExpiry(Number(event.target.value) as ExpiryChoice)}
        >
          {EXPIRY_CHOICES.map((days) => (
            <option key={days} value={days}>
              {days === 0
                ? t('apiKeys.noExpiration', 'No expiration (Permanent)')
                : `${days} ${t('apiKeys.days', 'days')}`}
            </option>
          ))}
        </select>
        <button type="submit" className="primary-button" disabled={formLocked || trimmed === ''}>
          {creating ? (
            <LoaderCircle size={16} className="integrations-spinner" aria-hidden="true" />
          ) : (
            <KeyRound size={16} aria-hidden="true" />
          )}
          {t('apiKeys.generate', 'Generate Token')}
        </button>
      </form>
      {atLimit && (
        <p className="token-limit-warning" role="note">
          {t(
            'apiKeys.limitWarning',
            'You have reached the maximum limit of 3 keys. Revoke one to create a new key.',
          )}
        </p>
      )}
      {records.length === 0 ? (
        <p className="token-empty">
          {loading
            ? t('common.loading', 'Loading...')
            : t(
                'apiKeys.noKeysYet',
                'No personal API keys created yet. Generate one on the right to start integrating.',
              )}
        </p>
      ) : (
        <ul className="token-records">
          {records.map((record) => (
            <li key={record.id} className="token-record">
              <div className="token-record-text">
                <strong>{record.name}</strong>
                <code>{record.tokenPrefix}••••</code>
                <span className="token-record-dates">
                  <span>
                    {t('apiKeys.created', 'Created')}: {dateText(record.createdAt)}
                  </span>
                  {record.lastUsedAt && (
                    <span>
                      {t('apiKeys.lastUsed', 'Last used')}: {dateText(record.lastUsedAt)}
                    </span>
                  )}
                  {record.expiresAt && (
                    <span className="token-record-expires">
                      {t('apiKeys.expires', 'Expires')}: {dateText(record.expiresAt)}
                    </span>
                  )}
                </span>
              </div>
              <button
                type="button"
                className="token-revoke-button"
                title={t('apiKeys.revokeKey', 'Revoke key')}
                aria-label={`${t('apiKeys.revokeKey', 'Revoke key')}: ${record.name}`}
                onClick={() => setPending(record)}
              >
                <Trash2 size={16} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
      <ConfirmDialog
        isOpen={pending !== null}
        title={t('apiKeys.revokeTitle', 'Revoke API Key')}
        message={t(
          'apiKeys.confirmRevoke',
          'Are you sure you want to revoke API key "{name}"? Any integration using this key will immediately stop working.',
        ).replace('{name}', pending?.name ?? '')}
        confirmLabel={t('apiKeys.revoke', 'Revoke')}
        loading={revoking}
        onConfirm={() => void confirmRevoke()}
        onCancel={() => setPending(null)}
      />
    </div>
  );
}

function failureText(failure: unknown): string {
  return failure instanceof TokenRequestError ? failure.message : String(failure);
}
