// What the rich editor is made of, and how Markdown is turned into its starting content.
import { Extension, type Extensions } from '@tiptap/react';
import Code from '@tiptap/extension-code';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import StarterKit from '@tiptap/starter-kit';
import { EDITABLE_LINK_ADDRESS, listDigits, renderMarkdown } from '../markdown';
import { NoteContentGuard, type NoteContentGuardOptions } from './note-content-guard';
import { NoteImage } from './note-image-node';

export const ALLOWED_LINK_ADDRESS = EDITABLE_LINK_ADDRESS;

const ALIGN_CLASS = /\bmarkdown-align-(left|center|right)\b/;
const BLOCK_TAGS = new Set(['P', 'PRE', 'BLOCKQUOTE', 'UL', 'OL', 'HR', 'DIV', 'TABLE']);

function isBlock(node: ChildNode): boolean {
  return node instanceof Element && (BLOCK_TAGS.has(node.tagName) || /^H[1-6]$/.test(node.tagName));
}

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

/**
 * The parser drops a space that follows another, even when the first ends inline code, where it
 * belongs to the code and the second is the visible gap after it; that gap is kept as written.
 */
function keepSpacesAfterCode(root: DocumentFragment, code: Element): void {
  if (!/\s$/.test(code.textContent ?? '')) return;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  walker.currentNode = code;
  let next = walker.nextNode();
  while (next && code.contains(next)) next = walker.nextNode();
  const space = next ? /^[ \t\n]+/.exec(next.textContent ?? '')?.[0] : undefined;
  if (!next || !space) return;
  const kept = document.createElement('span');
  kept.style.whiteSpace = 'pre';
  kept.textContent = space;
  next.textContent = (next.textContent ?? '').slice(space.length);
  next.parentNode?.insertBefore(kept, next);
}

/** Rendered Markdown with note images parked in data-managed-src, so the web view fetches none. */
export function markdownToEditorHtml(text: string): string {
  const template = document.createElement('template');
  template.innerHTML = renderMarkdown(text);
  for (const image of template.content.querySelectorAll('img[data-note-image]')) {
    image.setAttribute('data-managed-src', image.getAttribute('src') ?? '');
    image.removeAttribute('src');
  }
  // Spaces inside inline code are part of the code; the parser would otherwise collapse them.
  for (const code of template.content.querySelectorAll<HTMLElement>(':not(pre) > code')) {
    code.style.whiteSpace = 'pre';
    keepSpacesAfterCode(template.content, code);
  }
  openListItems(template.content);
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

// Inline code keeps the emphasis and the link around it, as Markdown does.
const MarkedCode = Code.extend({ excludes: '' });

export function createEditorExtensions(guard: NoteContentGuardOptions): Extensions {
  return [
    StarterKit.configure({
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
    MarkedCode,
    ListDigits,
    Table.configure({ resizable: false, renderWrapper: true }),
    TableRow,
    SingleParagraphHeader,
    SingleParagraphCell,
    NoteImage,
    NoteContentGuard.configure(guard),
  ];
}
