// The editor's input rules, kept to the text typed in the run of typing under way: a rule turns
// typed delimiters into formatting, and never consumes one that was pasted or was there before.
import { InputRule, type AnyExtension, type Editor } from '@tiptap/react';
import type { Transaction } from '@tiptap/pm/state';
import { typingRunStart } from './typing-run';

/** Whether every character the transaction takes out lies at or after `start`. */
function takesOnlyFrom(tr: Transaction, start: number): boolean {
  return tr.steps.every((step, index) => {
    const doc = tr.docs[index];
    const from = tr.mapping.slice(0, index).map(start, 1);
    let kept = true;
    step.getMap().forEach((oldStart, oldEnd) => {
      // Node boundaries a rule moves (a paragraph made a heading) hold no text.
      if (oldStart < from && doc.textBetween(oldStart, Math.min(oldEnd, from), '', '\ufffc'))
        kept = false;
    });
    return kept;
  });
}

/** `rule`, done only when what it takes out was typed in this run. */
function keptToTyping(rule: InputRule, editor: Editor): InputRule {
  return new InputRule({
    find: rule.find,
    undoable: rule.undoable,
    handler: (props) => {
      const start = typingRunStart(editor);
      if (rule.handler(props) === null) return null;
      // Declined, the rule's changes are dropped and the next rule may take the text.
      return takesOnlyFrom(props.state.tr, start) ? undefined : null;
    },
  });
}

/** `extension` and those it brings with it, each with its input rules kept to typing. */
export function withTypedInputRules<T extends AnyExtension>(extension: T): T {
  return extension.extend({
    addInputRules() {
      return (this.parent?.() ?? []).map((rule: InputRule) => keptToTyping(rule, this.editor));
    },
    addExtensions() {
      return (this.parent?.() ?? []).map(withTypedInputRules);
    },
  }) as T;
}
