// The dashboard's assistant bar: its text, checked against the assistant's limits, is handed to the chat module.
import { useState, type FormEvent, type RefObject } from 'react';
import {
  ASSISTANT_CONTENT_MAX_CHARACTERS,
  ASSISTANT_INPUT_MAX_CHARACTERS,
  measureAssistantInput,
} from '../../assistant/input-measure';
import type { ModuleId } from '../registry';

/** Where the dashboard leaves a quick-capture text for the chat module to pick up. */
export const INITIAL_CHAT_PROMPT_KEY = 'talvor_initial_chat_prompt';

type Translate = (key: string, english: string) => string;

/** The alert for a quick-capture text over the assistant's limits, or null when it may go. */
export function quickCaptureLimit(text: string, t: Translate): string | null {
  const measure = measureAssistantInput(text);
  if (!measure.exceeded) return null;
  if (measure.inputCharacters > ASSISTANT_INPUT_MAX_CHARACTERS) {
    return t('dashboard.messageTooLong', 'Message exceeds 16,000 characters.');
  }
  if (measure.contentCharacters > ASSISTANT_CONTENT_MAX_CHARACTERS) {
    return t(
      'chat.contentLimitExceeded',
      'Content exceeds 10,000 characters. Please shorten the content block.',
    );
  }
  return t(
    'chat.wordLimitExceeded',
    'Instructions exceed 200 words ({count}/200 words). Please shorten the request.',
  ).replace('{count}', String(measure.wordCount));
}

export interface QuickCapture {
  text: string;
  setText(text: string): void;
  submit(event: FormEvent<HTMLFormElement>): void;
}

/** The composer's text; a submit while a command runs (busy) is ignored. */
export function useQuickCapture(
  busy: RefObject<boolean>,
  onNavigate: (module: ModuleId) => unknown,
  t: Translate,
): QuickCapture {
  const [text, setText] = useState('');

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (text.trim() === '' || busy.current) return;
    const limit = quickCaptureLimit(text, t);
    if (limit !== null) {
      window.alert(limit);
      return;
    }
    try {
      window.sessionStorage.setItem(INITIAL_CHAT_PROMPT_KEY, text);
    } catch {
      // The chat opens without the text; nothing else depends on it.
    }
    void Promise.resolve(onNavigate('chat')).then((went) => {
      if (went !== false) setText('');
    });
  };

  return { text, setText, submit };
}
