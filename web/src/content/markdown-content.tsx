// Shows Markdown as safe HTML, with note images resolved through the content API.
import { useEffect, useMemo, useRef } from 'react';
import { useLanguage } from '../i18n/language';
import { useContent } from './content-context';
import { renderMarkdown } from './markdown';
import { acquireNoteImage } from './note-image-cache';

// The web view must never request note images itself; they need the session's credentials.
const NOTE_IMAGE_SOURCE = /\ssrc="\/api\/note-images\/[^"]*"/gi;

export interface MarkdownContentProps {
  value: string;
  className?: string;
  id?: string;
}

export function MarkdownContent({ value, className, id }: MarkdownContentProps) {
  const { images } = useContent();
  const { t } = useLanguage();
  const root = useRef<HTMLDivElement>(null);
  const html = useMemo(() => {
    const rendered = renderMarkdown(value);
    return images ? rendered.replace(NOTE_IMAGE_SOURCE, '') : rendered;
  }, [value, images]);
  const unavailable = t('notes.imageUnavailable', 'Image unavailable. Connect to load it.');

  useEffect(() => {
    const container = root.current;
    if (!container || !images) return;
    let live = true;
    const releases: (() => void)[] = [];
    for (const image of container.querySelectorAll<HTMLImageElement>('img[data-note-image]')) {
      const imageId = image.dataset.noteImage;
      if (!imageId) continue;
      const hold = acquireNoteImage(images, imageId);
      releases.push(hold.release);
      hold.url.then(
        (url) => {
          if (live) image.src = url;
        },
        () => {
          if (!live) return;
          const notice = document.createElement('span');
          notice.className = 'note-image-unavailable';
          notice.textContent = unavailable;
          image.replaceWith(notice);
        },
      );
    }
    return () => {
      live = false;
      for (const release of releases) release();
    };
  }, [html, images, unavailable]);

  return (
    <div
      ref={root}
      id={id}
      className={['markdown-content', className].filter(Boolean).join(' ')}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
