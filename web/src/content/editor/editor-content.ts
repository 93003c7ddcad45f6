// What the rich editor is made of, and how Markdown is turned into its starting content.
import type { Extensions } from '@tiptap/react';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import StarterKit from '@tiptap/starter-kit';
import { renderMarkdown } from '../markdown';
import { NoteContentGuard, type NoteContentGuardOptions } from './note-content-guard';
import { NoteImage } from './note-image-node';

export const ALLOWED_LINK_ADDRESS = /^(?:https?:|mailto:)\S+/i;

const ALIGN_CLASS = /\bmarkdown-align-(left|center|right)\b/;

/** Rendered Markdown with note images parked in data-managed-src, so the web view fetches none. */
export function markdownToEditorHtml(text: string): string {
  const template = document.createElement('template');
  template.innerHTML = renderMarkdown(text);
  for (const image of template.content.querySelectorAll('img[data-note-image]')) {
    image.setAttribute('data-managed-src', image.getAttribute('src') ?? '');
    image.removeAttribute('src');
  }
  for (const cell of template.content.querySelectorAll<HTMLElement>('th, td')) {
    const side = ALIGN_CLASS.exec(cell.className)?.[1];
    if (side) cell.style.textAlign = side;
  }
  return template.innerHTML;
}

const alignAttribute = {
  align: {
    default: 'left',
    parseHTML: (element: HTMLElement) => element.style.textAlign || 'left',
    renderHTML: (attributes: Record<string, unknown>) =>
      attributes.align && attributes.align !== 'left'
        ? { style: `text-align: ${String(attributes.align)}` }
        : {},
  },
};

const SingleParagraphCell = TableCell.extend({
  content: 'paragraph',
  addAttributes() {
    return { ...this.parent?.(), ...alignAttribute };
  },
});

const SingleParagraphHeader = TableHeader.extend({
  content: 'paragraph',
  addAttributes() {
    return { ...this.parent?.(), ...alignAttribute };
  },
});

export function createEditorExtensions(guard: NoteContentGuardOptions): Extensions {
  return [
    StarterKit.configure({
      underline: false,
      trailingNode: false,
      link: {
        openOnClick: false,
        autolink: false,
        linkOnPaste: false,
        isAllowedUri: (url) => ALLOWED_LINK_ADDRESS.test(url),
        HTMLAttributes: { target: '_blank', rel: 'noopener noreferrer' },
      },
    }),
    Table.configure({ resizable: false, renderWrapper: true }),
    TableRow,
    SingleParagraphHeader,
    SingleParagraphCell,
    NoteImage,
    NoteContentGuard.configure(guard),
  ];
}
