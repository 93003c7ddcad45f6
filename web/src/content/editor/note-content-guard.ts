// Keeps the editor's document within its length limit and within what Markdown can express.
import { Extension } from '@tiptap/react';
import type { Node as ProseNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { noteImageId } from '../markdown';
import { serializeMarkdown } from './markdown-serializer';

export const NOTE_SOURCE_RESET = 'noteSourceReset';

export type GuardRefusal = 'limit' | 'structure';

/** No outside images; every table cell spans one row and one column and holds one paragraph. */
export function isSupportedNode(node: ProseNode): boolean {
  const name = node.type.name;
  if (name === 'image' && !noteImageId(String(node.attrs.src ?? ''))) return false;
  if (name === 'tableCell' || name === 'tableHeader') {
    if (Number(node.attrs.colspan ?? 1) !== 1 || Number(node.attrs.rowspan ?? 1) !== 1)
      return false;
    if (node.childCount !== 1 || node.firstChild?.type.name !== 'paragraph') return false;
  }
  let supported = true;
  node.forEach((child) => {
    if (supported && !isSupportedNode(child)) supported = false;
  });
  return supported;
}

const lengths = new WeakMap<ProseNode, number>();

export function markdownLength(doc: ProseNode): number {
  let length = lengths.get(doc);
  if (length === undefined) {
    length = serializeMarkdown(doc).length;
    lengths.set(doc, length);
  }
  return length;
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
