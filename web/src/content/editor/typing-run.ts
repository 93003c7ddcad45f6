// The run of typing under way in the rich editor: the text typed since the caret last came to
// rest there, which the input rules may turn into formatting (typed-input-rules.ts).
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { ReplaceStep } from '@tiptap/pm/transform';
import { Extension, type Editor } from '@tiptap/react';

/** Where the text typed in this run lies, from its first character to the caret. */
interface TypingRun {
  from: number;
  to: number;
}

/** Text the view is about to insert as typed, and where the run it joins starts. */
interface Arriving {
  from: number;
  to: number;
  text: string;
  start: number;
}

const typingRunKey = new PluginKey<TypingRun | null>('typingRun');

// Told by the view before the input rules see the text, read by them, and taken by the
// transaction that inserts it (or by whichever comes first, when nothing is inserted).
const arriving = new WeakMap<Editor, Arriving>();

/**
 * Where the run of text typed over `from`–`to` starts: typing at the caret at the end of the run
 * (or over the run's own last characters) goes on with it; anywhere else it starts a new one.
 */
function startOf(run: TypingRun | null, from: number, to: number): number {
  return run && run.from <= from && to === run.to ? run.from : from;
}

const caretAt = (tr: Transaction, at: number) => tr.selection.empty && tr.selection.head === at;

/** Whether the transaction only takes text out (a Backspace or a Delete, a cut). */
const deletesOnly = (tr: Transaction) =>
  tr.steps.every((step) => step instanceof ReplaceStep && step.slice.size === 0);

function nextRun(
  tr: Transaction,
  run: TypingRun | null,
  typed: Arriving | undefined,
): TypingRun | null {
  const byRule = tr.getMeta('inputRule') === true;
  if (typed && tr.docChanged && !byRule) {
    const to = typed.from + typed.text.length;
    if (tr.doc.textBetween(typed.from, to, '', '\ufffc') === typed.text)
      return { from: typed.start, to };
  }
  if (!run) return null;
  if (!tr.docChanged) return caretAt(tr, run.to) ? run : null;
  // What a rule made of typed text, or a key taking typed text back, goes on with the run; the
  // caret must still be at its end.
  if (!byRule && !deletesOnly(tr)) return null;
  const to = tr.mapping.map(run.to, -1);
  const from = Math.min(tr.mapping.map(run.from, 1), to);
  return caretAt(tr, to) ? { from, to } : null;
}

/**
 * Where the run that the text now arriving (or, with none, the caret) belongs to starts, in the
 * document as it is before that text goes in.
 */
export function typingRunStart(editor: Editor): number {
  const typed = arriving.get(editor);
  if (typed) return typed.start;
  const { state } = editor;
  const { from, to } = state.selection;
  return startOf(typingRunKey.getState(state) ?? null, from, to);
}

export const TypingRunTracker = Extension.create({
  name: 'typingRun',
  // Its plugin hears of typed text before any extension's input rules act on it.
  priority: 10_000,
  addProseMirrorPlugins() {
    const { editor } = this;
    return [
      new Plugin<TypingRun | null>({
        key: typingRunKey,
        state: {
          init: () => null,
          apply: (tr, run) => {
            const typed = arriving.get(editor);
            arriving.delete(editor);
            return nextRun(tr, run, typed);
          },
        },
        props: {
          handleTextInput(view, from, to, text) {
            const start = startOf(typingRunKey.getState(view.state) ?? null, from, to);
            arriving.set(editor, { from, to, text, start });
            return false;
          },
        },
      }),
    ];
  },
});
