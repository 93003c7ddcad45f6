// Keeps the editor's document within its length limit and within what Markdown can express.
import { Extension } from '@tiptap/react';
import type { Node as ProseNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { noteImageId } from '../markdown';
import { serializeMarkdown } from './markdown-serializer';

export const NOTE_SOURCE_RESET = 'noteSourceReset';

export type GuardRefusal = 'limit' | 'structure';

// What each node with content was found to be; a change keeps every node it leaves alone, so a
// keystroke looks only at the few nodes it made.
const supportedNodes = new WeakMap<ProseNode, boolean>();

/** No outside images; every table cell spans one row and one column and holds one paragraph. */
export function isSupportedNode(node: ProseNode): boolean {
  if (node.isLeaf) return nodeItselfSupported(node);
  const known = supportedNodes.get(node);
  if (known !== undefined) return known;
  const supported = nodeItselfSupported(node) && everyChildSupported(node);
  supportedNodes.set(node, supported);
  return supported;
}

function nodeItselfSupported(node: ProseNode): boolean {
  const name = node.type.name;
  if (name === 'image' && !noteImageId(String(node.attrs.src ?? ''))) return false;
  if (name === 'tableCell' || name === 'tableHeader') {
    if (Number(node.attrs.colspan ?? 1) !== 1 || Number(node.attrs.rowspan ?? 1) !== 1)
      return false;
    if (node.childCount !== 1 || node.firstChild?.type.name !== 'paragraph') return false;
  }
  return true;
}

function everyChildSupported(node: ProseNode): boolean {
  let supported = true;
  node.forEach((child) => {
    if (supported && !isSupportedNode(child)) supported = false;
  });
  return supported;
}

/** The length of the document's Markdown (written block by block, see the writer). */
export function markdownLength(doc: ProseNode): number {
  return serializeMarkdown(doc).length;
}

export interface NoteContentGuardOptions {
  maxLength: () => number;
  report: (refusal: GuardRefusal) => void;
}

export const NoteContentGuard = Extension.create<NoteContentGuardOptions>({
  name: 'noteContentGuard',
  addOptions() {
    return { maxLength: () => 10_000, report: () => {} };
  },
  addProseMirrorPlugins() {
    const { maxLength, report } = this.options;
    const refuse = (refusal: GuardRefusal) => {
      // Reported after the refusal so that listeners never run inside the transaction.
      queueMicrotask(() => report(refusal));
      return false;
    };
    return [
      new Plugin({
        key: new PluginKey('noteContentGuard'),
        filterTransaction(transaction, state) {
          if (!transaction.docChanged || transaction.getMeta(NOTE_SOURCE_RESET)) return true;
          const next = transaction.doc;
          if (!isSupportedNode(next)) return refuse('structure');
          const limit = maxLength();
          const length = markdownLength(next);
          // Growing past the limit is refused; an over-long text may still be shortened.
          if (length > limit && length > markdownLength(state.doc)) return refuse('limit');
          return true;
        },
      }),
    ];
  },
});
