// The toolbar's link panel: an address checked before use, inserted as linked text at a bare
// caret, else set on the link around the selection; the link at the caret can be removed.
import { useState } from 'react';
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../../kit/keystroke-order';
import { ALLOWED_LINK_ADDRESS } from './editor-content';
import type { RunOnEditor } from './toolbar-state';
import './editor-toolbar.css';

export interface LinkPanelProps {
  /** The address of the link at the caret when the panel opened, else empty. */
  href: string;
  inLink: boolean;
  run: RunOnEditor;
  onError: (message: string) => void;
  onClose: () => void;
}

export function LinkPanel({ href, inLink, run, onError, onClose }: LinkPanelProps) {
  const { t } = useLanguage();
  const [linkUrl, setLinkUrl] = useState(href);

  const applyLink = () => {
    const address = linkUrl.trim();
    if (!ALLOWED_LINK_ADDRESS.test(address)) {
      onError(t('notes.invalidLink', 'Use an http, https or mailto link.'));
      return;
    }
    run((current) => {
      if (current.state.selection.empty && !current.isActive('link')) {
        current
          .chain()
          .focus()
          .insertContent({
            type: 'text',
            text: address,
            marks: [{ type: 'link', attrs: { href: address } }],
          })
          .run();
      } else {
        current.chain().focus().extendMarkRange('link').setLink({ href: address }).run();
      }
    });
    onClose();
  };

  return (
    <div className="editor-panel editor-link-panel">
      <label>
        {t('notes.linkUrl', 'Link URL')}
        <input
          type="url"
          value={linkUrl}
          autoFocus
          onChange={(event) => setLinkUrl(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              applyLink();
            } else if (event.key === 'Escape') {
              event.preventDefault();
              event.stopPropagation();
              onClose();
            }
          }}
        />
      </label>
      <button
        type="button"
        className="primary-button"
        {...{ [AFTER_TYPING]: '' }}
        onClick={applyLink}
      >
        {t('common.apply', 'Apply')}
      </button>
      {inLink ? (
        <button
          type="button"
          className="secondary-button"
          onClick={() => {
            run((current) => current.chain().focus().extendMarkRange('link').unsetLink().run());
            onClose();
          }}
        >
          {t('notes.removeLink', 'Remove link')}
        </button>
      ) : null}
      <button type="button" className="secondary-button" onClick={onClose}>
        {t('common.cancel', 'Cancel')}
      </button>
    </div>
  );
}
