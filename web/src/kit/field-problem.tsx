// What is wrong with a field's text, as the field itself says it: the form's check sees it at
// every keystroke, while the text beside the field (tied to it as its error message) shows once
// the field is left or a save finds it, and goes as soon as the value is mended. The field's
// accessible name stays its label. Beside it a polite live region, there before any message, says
// the message once when it appears, and again only when it says something else: a render that
// leaves the words as they are changes nothing that is read out.
import { useEffect, useId, useRef, useState, type ReactNode, type RefObject } from 'react';
import { afterLateKeys } from './keystroke-order';
import './field-problem.css';

export interface FieldProblem {
  /** Props for the field's input. */
  inputProps: {
    'aria-invalid': true | undefined;
    'aria-describedby': string | undefined;
    onInvalid: () => void;
  };
  /**
   * Call when the field is left. Left by a click, the message waits for the keys typed before the
   * click and for the click itself: a value still being typed is not called wrong, and a message
   * appearing would move what the click was aimed at.
   */
  reveal: () => void;
  /** The message beside the field, and the live region that reads it out. */
  message: ReactNode;
}

/**
 * `problem`: what makes the text unusable ('' when it is usable); `missing`: what to say when a
 * required field is empty ('' when it is not). Only `problem` reaches the form's check: an empty
 * required field is the input's own `required`.
 */
export function useFieldProblem(
  input: RefObject<HTMLInputElement | null>,
  problem: string,
  missing: string,
): FieldProblem {
  const id = useId();
  const [shown, setShown] = useState(false);
  const text = problem || missing;
  const latest = useRef(problem);
  // Mended: the next slip shows only once the field is left again.
  if (shown && text === '') setShown(false);

  useEffect(() => {
    latest.current = problem;
    input.current?.setCustomValidity(problem);
  }, [input, problem]);

  const visible = shown && text !== '';
  return {
    inputProps: {
      'aria-invalid': visible || undefined,
      'aria-describedby': visible ? id : undefined,
      // A save that checks the form finds the field: say why beside it.
      onInvalid: () => setShown(true),
    },
    reveal: () => {
      let waited = false;
      afterLateKeys(() => {
        const field = input.current;
        // Back in the field by then: it is being typed in again.
        if (waited && field && field.ownerDocument.activeElement === field) return;
        if (latest.current !== '') setShown(true);
      });
      waited = true;
    },
    message: (
      <>
        {visible ? (
          <span id={id} className="field-problem">
            {text}
          </span>
        ) : null}
        <span className="field-problem-live" aria-live="polite">
          {visible ? text : ''}
        </span>
      </>
    ),
  };
}

type Field = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

const isField = (element: Element): element is Field =>
  element instanceof HTMLInputElement ||
  element instanceof HTMLSelectElement ||
  element instanceof HTMLTextAreaElement;

/**
 * Checks a form as a save does: every field with a problem says it beside itself, and the first
 * of them, in the form's order, takes the focus, so that Return goes to that field and not to
 * whatever held the focus before. Answers whether every field can be saved.
 */
export function checkFormFields(form: HTMLFormElement | null): boolean {
  if (!form || form.checkValidity()) return true;
  const first = [...form.elements].find(
    (element): element is Field => isField(element) && !element.disabled && !element.validity.valid,
  );
  first?.focus();
  return false;
}
