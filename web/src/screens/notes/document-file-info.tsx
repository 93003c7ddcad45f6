// The original file behind a document: its name and size, whether its text could be extracted,
// and "Download original", which saves it under a name made safe for this PC.
import { Download, Paperclip } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useContent } from '../../content/content-context';
import { useLanguage } from '../../i18n/language';
import { userMessage } from '../../kit/user-message';
import { asksToSignIn, SignInAgainButton } from '../../kit/sign-in-again';
import { safeDownloadName } from './download-name';

export const DOWNLOAD_URL_LIFETIME_MS = 30_000;
const OPEN_FAILED = 'Could not open this document. Please try again.';

export interface DocumentFileDetails {
  filename: string;
  bytes: number;
  extractionStatus: string;
}

/** The document files client of the content context. */
export interface DocumentFilesPort {
  info(id: string): Promise<unknown>;
  read(id: string): Promise<Blob | ArrayBuffer | Uint8Array>;
}

function asDetails(value: unknown): DocumentFileDetails {
  const body = (value ?? {}) as Partial<Record<keyof DocumentFileDetails, unknown>>;
  return {
    filename: typeof body.filename === 'string' ? body.filename : '',
    bytes: typeof body.bytes === 'number' && Number.isFinite(body.bytes) ? body.bytes : 0,
    extractionStatus: typeof body.extractionStatus === 'string' ? body.extractionStatus : '',
  };
}

/** Offers bytes as a download; the object address is released once the save has started. */
export function offerDownload(bytes: Blob | ArrayBuffer | Uint8Array, filename: string) {
  const blob = bytes instanceof Blob ? bytes : new Blob([bytes as BlobPart]);
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = safeDownloadName(filename);
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

export function DocumentFileInfo({ fileId, offline }: { fileId: string; offline: boolean }) {
  const { t } = useLanguage();
  const files = useContent().documents as DocumentFilesPort | undefined;
  const [details, setDetails] = useState<{ id: string; info: DocumentFileDetails } | null>(null);
  const [error, setError] = useState('');
  const [downloading, setDownloading] = useState(false);

  useEffect(() => {
    if (offline || !files) return;
    let live = true;
    files.info(fileId).then(
      (answer) => {
        if (!live) return;
        setError('');
        setDetails({ id: fileId, info: asDetails(answer) });
      },
      (failure: unknown) => {
        if (live) setError(userMessage(failure, OPEN_FAILED));
      },
    );
    return () => {
      live = false;
    };
  }, [files, fileId, offline]);

  const info = details?.id === fileId ? details.info : null;

  const download = async () => {
    if (!files || !info || downloading) return;
    setDownloading(true);
    setError('');
    try {
      offerDownload(await files.read(fileId), info.filename);
    } catch (failure) {
      setError(userMessage(failure, OPEN_FAILED));
    } finally {
      setDownloading(false);
    }
  };

  const extraction = () => {
    switch (info?.extractionStatus) {
      case 'ready':
        return null;
      case 'no_text':
        return t(
          'documents.extraction.no_text',
          'Original saved. No text was found; OCR is not enabled.',
        );
      case 'too_large':
        return t(
          'documents.extraction.too_large',
          'Original saved. The text exceeds the extraction limit.',
        );
      case 'failed':
        return t('documents.extraction.failed', 'Original saved. Text could not be extracted.');
      default:
        return t(
          'documents.extraction.unavailable',
          'The original is saved. Searchable text is unavailable.',
        );
    }
  };

  return (
    <section
      className="document-file-info"
      aria-label={t('documents.download', 'Download original')}
    >
      {offline ? (
        <p className="document-file-offline">
          {t(
            'documents.offlineFile',
            'Original files require a connection. Saved text is available offline.',
          )}
        </p>
      ) : info ? (
        <>
          <p className="document-file-name">
            <Paperclip aria-hidden="true" size={14} />
            <span>
              {info.filename} · {(info.bytes / 1024).toFixed(1)} KB
            </span>
          </p>
          {info.extractionStatus !== 'ready' ? (
            <p className="document-file-extraction">{extraction()}</p>
          ) : null}
        </>
      ) : null}
      {error ? (
        <p role="alert" className="document-file-error">
          {error}
        </p>
      ) : null}
      <SignInAgainButton asked={asksToSignIn(error)} />
      <button
        type="button"
        className="secondary-button document-file-download"
        disabled={offline || !info || downloading}
        onClick={() => void download()}
      >
        <Download aria-hidden="true" size={16} />
        {t('documents.download', 'Download original')}
      </button>
    </section>
  );
}
