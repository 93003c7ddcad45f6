// What the rich editor is made of, and how Markdown is turned into its starting content.
import { Extension, type Extensions } from '@tiptap/react';
import Code from '@tiptap/extension-code';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import StarterKit from '@tiptap/starter-kit';
import { EDITABLE_LINK_ADDRESS, listDigits, renderMarkdown } from '../markdown';
import { ClickCount } from './click-count';
import { DragStart } from './drag-start';
import {
  KeptCodeBlock,
  KeptHeading,
  KeptParagraph,
  isBlock,
  keepCodeSpaces,
  markCodeBlock,
} from './kept-spaces';
import { NoteContentGuard, type NoteContentGuardOptions } from './note-content-guard';
import { NoteImage } from './note-image-node';
import { FocusKeys } from './focus-keys';
import { TextTransfer } from './text-transfer';
import { withTypedInputRules } from './typed-input-rules';
import { TypingRunTracker } from './typing-run';

export const ALLOWED_LINK_ADDRESS = EDITABLE_LINK_ADDRESS;

const ALIGN_CLASS = /\bmarkdown-align-(left|center|right)\b/;

/**
 * A list item that opens with a code block, a heading, a quote or a sublist gets the empty first
 * paragraph the editor's list items require; left to the parser, the block would be lifted out
 * of the list and the list split in two.
 */
function openListItems(root: DocumentFragment): void {
  for (const item of root.querySelectorAll('li')) {
    const first = [...item.childNodes].find(
      (node) => node.nodeType !== Node.TEXT_NODE || /\S/.test(node.textContent ?? ''),
    );
    if (first && isBlock(first) && (first as Element).tagName !== 'P')
      item.insertBefore(document.createElement('p'), first);
  }
}

/** Rendered Markdown with note images parked in data-managed-src, so the web view fetches none. */
export function markdownToEditorHtml(text: string): string {
  const template = document.createElement('template');
  template.innerHTML = renderMarkdown(text);
  for (const image of template.content.querySelectorAll('img[data-note-image]')) {
    image.setAttribute('data-managed-src', image.getAttribute('src') ?? '');
    image.removeAttribute('src');
  }
  for (const pre of template.content.querySelectorAll('pre')) markCodeBlock(pre);
  openListItems(template.content);
  keepCodeSpaces(template.content);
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

// An ordered list says how long its first number is, as the reader's does, for the room its
// numbers take.
const ListDigits = Extension.create({
  name: 'listDigits',
  addGlobalAttributes: () => [
    {
      types: ['orderedList'],
      attributes: {
        digits: {
          default: null,
          parseHTML: () => null,
          renderHTML: (attributes) => {
            const digits = listDigits(attributes.start);
            return digits > 1 ? { 'data-digits': String(digits) } : {};
          },
        },
      },
    },
  ],
});

// Inline code keeps the emphasis and the link around it, as Markdown does. It does not reach
// past its end: keys typed there are plain text, as in other editors, never spaces ending code.
const MarkedCode = Code.extend({ excludes: '', inclusive: false });

export function createEditorExtensions(guard: NoteContentGuardOptions): Extensions {
  const extensions: Extensions = [
    StarterKit.configure({
      paragraph: false,
      heading: false,
      codeBlock: false,
      code: false,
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
    KeptParagraph,
    KeptHeading,
    KeptCodeBlock,
    MarkedCode,
    ListDigits,
    Table.configure({ resizable: false, renderWrapper: true }),
    TableRow,
    SingleParagraphHeader,
    SingleParagraphCell,
    NoteImage,
    ClickCount,
    DragStart,
    TextTransfer,
    FocusKeys,
    NoteContentGuard.configure(guard),
  ];
  return [TypingRunTracker, ...extensions.map(withTypedInputRules)];
}
