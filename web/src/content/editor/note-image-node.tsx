// The editor's image node: note images only, shown through the session's image cache.
import Image from '@tiptap/extension-image';
import { NodeViewWrapper, ReactNodeViewRenderer, type ReactNodeViewProps } from '@tiptap/react';
import { useLanguage } from '../../i18n/language';
import { noteImageId } from '../markdown';
import { useNoteImage } from '../note-image-cache';

function NoteImageView({ node }: ReactNodeViewProps) {
  const { t } = useLanguage();
  const src = String(node.attrs.src ?? '');
  const alt = String(node.attrs.alt ?? '');
  const { url, failed } = useNoteImage(src);
  return (
    <NodeViewWrapper as="span" className="note-image" contentEditable={false}>
      {failed ? (
        <span className="note-image-unavailable">
          {t('notes.imageUnavailable', 'Image unavailable. Connect to load it.')}
        </span>
      ) : url ? (
        <img src={url} alt={alt} draggable={false} />
      ) : (
        <span className="note-image-loading">{t('common.loading', 'Loading...')}</span>
      )}
    </NodeViewWrapper>
  );
}

export const NoteImage = Image.extend({
  draggable: false,
  addOptions() {
    return { ...this.parent!(), inline: true, allowBase64: false };
  },
  parseHTML() {
    return [
      {
        tag: 'img',
        getAttrs: (element) => {
          const src = element.getAttribute('data-managed-src') ?? element.getAttribute('src') ?? '';
          return noteImageId(src) ? { src, alt: element.getAttribute('alt'), title: null } : false;
        },
      },
    ];
  },
  addNodeView() {
    return ReactNodeViewRenderer(NoteImageView);
  },
});
