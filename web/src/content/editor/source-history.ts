// Undo and redo of the Markdown source field, as the page's text area has them. A step is one run
// of typing (characters, new lines, deletions) with no move of the caret in between, however long
// it takes, or one paste, drop or cut. Undo puts the text back and selects what the text area
// selects: what a run of deletions took away (a run of Backspace only when it began with one), or
// else the selection before the step; redo selects what followed the step. Steps are kept as
// changes of the text, so they stand whatever blocks the field keeps its lines in.
import type { Node as ProseNode } from '@tiptap/pm/model';
import {
  Plugin,
  PluginKey,
  TextSelection,
  type Command,
  type EditorState,
  type Transaction,
} from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { Extension } from '@tiptap/react';
import { SOURCE_RESET, SOURCE_SPLIT, sourceLength } from './source-document';
import { sourceOffset, sourcePosition } from './source-offsets';

/** One change of the text: `removed` at `at` gave way to `inserted`. */
export interface TextChange {
  at: number;
  removed: string;
  inserted: string;
}

/** A selection as text offsets. */
export interface TextRange {
  anchor: number;
  head: number;
}

interface Step {
  /** In the order they were made, each at offsets of the text as it then stood. */
  changes: TextChange[];
  /** What undo selects. */
  undone: TextRange;
  /** What redo selects: the selection the step's last change left. */
  redone: TextRange;
  /** A run of typing, which typing at the caret it left goes on. */
  typing: boolean;
  /** The run began with a deletion backwards. */
  backward: boolean;
}

export interface SourceHistoryState {
  done: readonly Step[];
  undone: readonly Step[];
  /** The last step may take more typing. */
  open: boolean;
}

const EMPTY: SourceHistoryState = { done: [], undone: [], open: false };
// Steps kept to undo; the oldest go first.
const DEPTH = 200;

export const sourceHistoryKey = new PluginKey<SourceHistoryState>('sourceHistory');

const texts = (doc: ProseNode, from: number, to: number) => {
  const parts: string[] = [];
  for (let index = from; index < to; index += 1) parts.push(doc.child(index).textContent);
  return parts.join('\n');
};

/** The text offset at which block `index` of `doc` begins. */
function blockOffset(doc: ProseNode, index: number): number {
  let offset = 0;
  for (let at = 0; at < index; at += 1) offset += doc.child(at).content.size + 1;
  return offset;
}

/**
 * What one step of a transaction, replacing `from` to `to` of `before`, did to the text: the
 * blocks it touched, read whole before and after, less what they share outside that range.
 */
function blockChange(before: ProseNode, after: ProseNode, from: number, to: number) {
  const $from = before.resolve(from);
  const $to = before.resolve(to);
  let low = $from.index(0);
  let high = $to.depth > 0 ? $to.index(0) + 1 : $to.index(0);
  let newHigh = after.childCount - (before.childCount - high);
  // A block that came or went whole takes its line break: a neighbour is read with it.
  while ((high <= low || newHigh <= low) && (low > 0 || high < before.childCount)) {
    if (low > 0) low -= 1;
    else {
      high += 1;
      newHigh += 1;
    }
  }
  if (newHigh > after.childCount) return null;
  const removed = texts(before, low, high);
  const inserted = texts(after, low, newHigh);
  const regionStart = blockOffset(before, low);
  // Only what lies outside the replaced range is left out, so the change stands where it was made
  // (typing "b" before a "b" is at the caret, not after the "b").
  const shortest = Math.min(removed.length, inserted.length);
  const headRoom = Math.max(0, Math.min(shortest, sourceOffset(before, from) - regionStart));
  let start = 0;
  while (start < headRoom && removed[start] === inserted[start]) start += 1;
  const tailRoom = Math.max(
    0,
    Math.min(shortest - start, removed.length - (sourceOffset(before, to) - regionStart)),
  );
  let end = 0;
  while (
    end < tailRoom &&
    removed[removed.length - 1 - end] === inserted[inserted.length - 1 - end]
  ) {
    end += 1;
  }
  if (removed === inserted) return null;
  return {
    at: regionStart + start,
    removed: removed.slice(start, removed.length - end),
    inserted: inserted.slice(start, inserted.length - end),
  };
}

/** The changes of the text a transaction made, each at the offsets of the text it met. */
export function textChanges(tr: Transaction): TextChange[] {
  const changes: TextChange[] = [];
  tr.steps.forEach((step, index) => {
    const before = tr.docs[index];
    const after = index + 1 < tr.docs.length ? tr.docs[index + 1] : tr.doc;
    let from = Infinity;
    let to = -Infinity;
    step.getMap().forEach((oldStart, oldEnd) => {
      from = Math.min(from, oldStart);
      to = Math.max(to, oldEnd);
    });
    if (from === Infinity) return;
    const change = blockChange(before, after, from, to);
    if (change) changes.push(change);
  });
  return changes;
}

const rangeOf = (doc: ProseNode, selection: { anchor: number; head: number }): TextRange => ({
  anchor: sourceOffset(doc, selection.anchor),
  head: sourceOffset(doc, selection.head),
});

const same = (a: TextRange, b: TextRange) => a.anchor === b.anchor && a.head === b.head;

/** How a pure deletion went: backwards from the caret, forwards from it, or neither. */
function deletionOf(
  changes: readonly TextChange[],
  selection: TextRange,
  lastKey: string,
): 'backward' | 'forward' | null {
  if (changes.length !== 1 || changes[0].inserted) return null;
  const { at, removed } = changes[0];
  const start = Math.min(selection.anchor, selection.head);
  const end = Math.max(selection.anchor, selection.head);
  if (start === end) {
    if (at + removed.length === start) return 'backward';
    return at === start ? 'forward' : null;
  }
  if (at !== start || removed.length !== end - start) return null;
  return lastKey === 'Backspace' ? 'backward' : 'forward';
}

/**
 * What undo of a run selects once the run has deleted `change` from `selection`: the text area
 * selects what the deletions took, grown by each that goes on from where the last left off.
 */
function undoneAfterDeletion(
  undone: TextRange,
  selection: TextRange,
  change: TextChange,
  direction: 'backward' | 'forward',
): TextRange {
  const start = Math.min(undone.anchor, undone.head);
  const end = Math.max(undone.anchor, undone.head);
  const caret = selection.head;
  if (selection.anchor !== selection.head) return selection;
  const goesOn = start !== end && caret === start;
  if (direction === 'backward') return { anchor: goesOn ? end : caret, head: change.at };
  const length = change.removed.length;
  return goesOn ? { anchor: start, head: end + length } : { anchor: caret, head: caret + length };
}

/** The history after a transaction of the person's own. */
function recorded(
  history: SourceHistoryState,
  tr: Transaction,
  before: EditorState,
  typing: boolean,
  lastKey: string,
): SourceHistoryState {
  const changes = textChanges(tr);
  if (changes.length === 0) return history;
  const after = rangeOf(tr.doc, tr.selection);
  const last = history.done.at(-1);
  const selection = rangeOf(before.doc, before.selection);
  const deletion = typing ? deletionOf(changes, selection, lastKey) : null;
  let step: Step;
  let done = history.done;
  if (typing && history.open && last?.typing && same(last.redone, selection)) {
    step = { ...last, changes: [...last.changes, ...changes], redone: after };
    done = done.slice(0, -1);
    if (deletion === 'forward' || (deletion === 'backward' && step.backward)) {
      step.undone = undoneAfterDeletion(step.undone, selection, changes[0], deletion);
    }
  } else {
    step = { changes, undone: selection, redone: after, typing, backward: deletion === 'backward' };
    if (deletion) step.undone = undoneAfterDeletion(selection, selection, changes[0], deletion);
  }
  return { done: [...done, step].slice(-DEPTH), undone: [], open: typing };
}

/** Puts `text` in place of the text from `from` to `to`. */
function replaceText(tr: Transaction, from: number, to: number, text: string) {
  const start = sourcePosition(tr.doc, from);
  const end = sourcePosition(tr.doc, to);
  if (text) tr.insertText(text, start, end);
  else if (end > start) tr.delete(start, end);
}

function travel(redo: boolean): Command {
  return (state, dispatch) => {
    const history = sourceHistoryKey.getState(state);
    const step = (redo ? history?.undone : history?.done)?.at(-1);
    if (!history || !step) return false;
    if (dispatch) {
      const tr = state.tr;
      if (redo) {
        for (const { at, removed, inserted } of step.changes) {
          replaceText(tr, at, at + removed.length, inserted);
        }
      } else {
        for (const { at, removed, inserted } of [...step.changes].reverse()) {
          replaceText(tr, at, at + inserted.length, removed);
        }
      }
      const { anchor, head } = redo ? step.redone : step.undone;
      const length = sourceLength(tr.doc);
      const place = (offset: number) => sourcePosition(tr.doc, Math.min(offset, length));
      tr.setSelection(TextSelection.create(tr.doc, place(anchor), place(head)));
      const next: SourceHistoryState = redo
        ? { done: [...history.done, step], undone: history.undone.slice(0, -1), open: false }
        : { done: history.done.slice(0, -1), undone: [...history.undone, step], open: false };
      dispatch(tr.setMeta(sourceHistoryKey, next).setMeta('addToHistory', false).scrollIntoView());
    }
    return true;
  };
}

export const sourceUndo = travel(false);
export const sourceRedo = travel(true);

/** Ends the run of typing, as a click or a move of the caret does. */
function closeRun(view: EditorView) {
  const history = sourceHistoryKey.getState(view.state);
  if (history?.open)
    view.dispatch(view.state.tr.setMeta(sourceHistoryKey, { ...history, open: false }));
}

export function sourceHistory(): Plugin<SourceHistoryState> {
  // The key pressed last, which tells which way a selection was deleted.
  let lastKey = '';
  return new Plugin<SourceHistoryState>({
    key: sourceHistoryKey,
    state: {
      init: () => EMPTY,
      apply(tr, history, before) {
        const own = tr.getMeta(sourceHistoryKey) as SourceHistoryState | undefined;
        if (own) return own;
        if (tr.getMeta(SOURCE_RESET)) return EMPTY;
        if (!tr.docChanged) {
          const moved = tr.selectionSet && !tr.selection.eq(before.selection);
          return history.open && moved ? { ...history, open: false } : history;
        }
        if (tr.getMeta(SOURCE_SPLIT) || tr.getMeta('addToHistory') === false) return history;
        // A paste, a drop or a cut says so.
        const typing = !tr.getMeta('uiEvent');
        return recorded(history, tr, before, typing, lastKey);
      },
    },
    props: {
      handleKeyDown(_view, event) {
        lastKey = event.key;
        return false;
      },
      handleDOMEvents: {
        mousedown(view) {
          closeRun(view);
          return false;
        },
        blur(view) {
          closeRun(view);
          return false;
        },
        beforeinput(view, event) {
          const command =
            event.inputType === 'historyUndo'
              ? sourceUndo
              : event.inputType === 'historyRedo'
                ? sourceRedo
                : null;
          if (!command) return false;
          event.preventDefault();
          return command(view.state, view.dispatch);
        },
      },
    },
  });
}

/** The field's undo and redo, with their keys. */
export const SourceHistory = Extension.create({
  name: 'sourceHistory',
  // Ahead of every other key handler, to see each key before it makes its change.
  priority: 1100,
  addCommands() {
    return {
      undo:
        () =>
        ({ state, dispatch }) =>
          sourceUndo(state, dispatch),
      redo:
        () =>
        ({ state, dispatch }) =>
          sourceRedo(state, dispatch),
    };
  },
  addProseMirrorPlugins() {
    return [sourceHistory()];
  },
  addKeyboardShortcuts() {
    return {
      'Mod-z': () => this.editor.commands.undo(),
      'Shift-Mod-z': () => this.editor.commands.redo(),
      'Mod-y': () => this.editor.commands.redo(),
    };
  },
});
