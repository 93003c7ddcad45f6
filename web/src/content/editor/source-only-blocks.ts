// Whether the rich editor's document holds what only the Markdown source may change, found block
// by block: a change keeps every top-level block it leaves alone as the same node, so a keystroke
// reads only the block it changed, never the whole text.
import type { Node as ProseNode } from '@tiptap/pm/model';
import { sourceOnlyCause, type SourceOnlyCause } from '../markdown';
import { blockMarkdown } from './markdown-serializer';

const sourceOnlyBlocks = new WeakMap<ProseNode, SourceOnlyCause | null>();

/**
 * Takes the blocks of a document loaded from a text the rich editor may change (not source-only
 * and written back meaning the same) as known to be free of source-only Markdown.
 */
export function acceptLoadedBlocks(doc: ProseNode): void {
  doc.forEach((child) => sourceOnlyBlocks.set(child, null));
}

/** Why the first top-level block of `doc` that is source-only, as the writer writes it, is so. */
export function sourceEditingCause(doc: ProseNode): SourceOnlyCause | null {
  let found: SourceOnlyCause | null = null;
  doc.forEach((child) => {
    if (found !== null) return;
    let known = sourceOnlyBlocks.get(child);
    if (known === undefined) {
      known = sourceOnlyCause(blockMarkdown(child));
      sourceOnlyBlocks.set(child, known);
    }
    found = known;
  });
  return found;
}
