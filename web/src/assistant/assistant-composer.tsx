// The input bar for messages to the assistant, shared by the dashboard, the chat screen and the
// quick assistant: it grows with its text, counts words against the limits and offers quick actions.
import { ArrowUp, Plus } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent,
  type Ref,
} from 'react';
import { useLanguage } from '../i18n/language';
import { useMotionPresence } from '../kit/motion-presence';
import {
  ASSISTANT_CONTENT_MAX_CHARACTERS,
  ASSISTANT_INPUT_MAX_CHARACTERS,
  measureAssistantInput,
  splitAssistantInput,
} from './input-measure';
import './assistant-composer.css';

export type AssistantQuickActionKind =
  'create-task' | 'create-note' | 'create-reminder' | 'upcoming-tasks';

export interface AssistantComposerProps {
  value: string;
  onChange(text: string): void;
  onSubmit(event: FormEvent<HTMLFormElement>): void;
  placeholder?: string;
  disabled?: boolean;
  /** Words allowed in the instruction; 0 turns the word counter and its block off. */
  wordLimit?: number;
  onQuickAction?(kind: AssistantQuickActionKind): void;
  className?: string;
  inputRef?: Ref<HTMLTextAreaElement>;
  /** A short word above the box about what it holds (a text put back after a restart). */
  notice?: string | null;
}

const MAX_INPUT_HEIGHT = 140;
const WARNING_WORDS = 160;

const QUICK_ACTIONS: readonly { kind: AssistantQuickActionKind; key: string; text: string }[] = [
  { kind: 'create-task', key: 'tasks.createTask', text: 'Create task' },
  { kind: 'create-note', key: 'notes.create', text: 'Create note' },
  { kind: 'create-reminder', key: 'reminderEntries.create', text: 'Create reminder' },
  { kind: 'upcoming-tasks', key: 'ai.upcomingTasks', text: 'Tasks due in the next 3 days' },
];

function assignRef<T>(ref: Ref<T> | undefined, value: T | null) {
  if (typeof ref === 'function') ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

/** Sizes the text area to its content up to the cap; answers whether it holds more than one line. */
function fitTextArea(area: HTMLTextAreaElement): boolean {
  const style = window.getComputedStyle(area);
  const padding = (parseFloat(style.paddingTop) || 0) + (parseFloat(style.paddingBottom) || 0);
  const lineHeight = parseFloat(style.lineHeight) || (parseFloat(style.fontSize) || 14) * 1.5;
  area.style.height = 'auto';
  const contentHeight = area.scrollHeight;
  area.style.height = `${Math.min(contentHeight, MAX_INPUT_HEIGHT)}px`;
  return contentHeight > lineHeight + padding + 1;
}

export function AssistantComposer({
  value,
  onChange,
  onSubmit,
  placeholder,
  disabled = false,
  wordLimit = 200,
  onQuickAction,
  className,
  inputRef,
  notice = null,
}: AssistantComposerProps) {
  const { t } = useLanguage();
  const formRef = useRef<HTMLFormElement>(null);
  const areaRef = useRef<HTMLTextAreaElement | null>(null);
  const [multiline, setMultiline] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useMotionPresence(menuOpen);

  const measure = measureAssistantInput(value);
  const hasContentBlock = splitAssistantInput(value).content !== null;
  const overWords = wordLimit > 0 && measure.wordCount > wordLimit;
  const blocked = measure.exceeded || overWords;
  const blank = value.trim() === '';
  const sendDisabled = disabled || blank || blocked;
  const label = placeholder ?? t('ai.askTalvor', 'Ask Talvor Assistant...');

  let sendTitle = t('composer.send', 'Send');
  if (measure.inputCharacters > ASSISTANT_INPUT_MAX_CHARACTERS) {
    sendTitle = t('composer.messageTooLong', 'Message exceeds 16,000 characters');
  } else if (measure.contentCharacters > ASSISTANT_CONTENT_MAX_CHARACTERS) {
    sendTitle = t('composer.contentTooLong', 'Content exceeds 10,000 characters');
  } else if (blocked) {
    sendTitle = t('composer.instructionsTooLong', 'Instructions exceed {limit} words').replace(
      '{limit}',
      String(wordLimit > 0 ? wordLimit : 200),
    );
  }

  const setArea = useCallback(
    (element: HTMLTextAreaElement | null) => {
      areaRef.current = element;
      assignRef(inputRef, element);
    },
    [inputRef],
  );

  useLayoutEffect(() => {
    const area = areaRef.current;
    if (area) setMultiline(fitTextArea(area));
  }, [value]);

  // A new width re-wraps the text, so the height is taken again once the layout has settled.
  useEffect(() => {
    const area = areaRef.current;
    if (!area || typeof ResizeObserver !== 'function') return;
    let frame = 0;
    let width = area.clientWidth;
    const observer = new ResizeObserver(() => {
      if (area.clientWidth === width) return;
      width = area.clientWidth;
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => setMultiline(fitTextArea(area)));
    });
    observer.observe(area);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame);
    };
  }, []);

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (sendDisabled) return;
    onSubmit(event);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    // A composition's confirming Enter reports key code 229 in some engines.
    if (event.keyCode === 229) return;
    event.preventDefault();
    if (sendDisabled) return;
    formRef.current?.requestSubmit();
  };

  const closeOnEscape = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || !menuOpen) return;
    event.preventDefault();
    event.stopPropagation();
    setMenuOpen(false);
  };

  const actionsDisabled = disabled || !onQuickAction;
  const counterTitle = t(
    'composer.limitsTitle',
    'Instructions: {limit} words; separated content: 10,000 characters',
  ).replace('{limit}', String(wordLimit));
  let counter = `${measure.wordCount}/${wordLimit}`;
  if (hasContentBlock)
    counter += ` · ${measure.contentCharacters}/${ASSISTANT_CONTENT_MAX_CHARACTERS}`;
  const counterClass = [
    'ai-bar-counter',
    blocked ? 'is-blocked' : measure.wordCount > WARNING_WORDS ? 'is-warning' : '',
  ]
    .filter(Boolean)
    .join(' ');

  return (
    <aside
      data-tour="ai-composer"
      className={['overview-ai-dock-container', className].filter(Boolean).join(' ')}
      aria-label={t('composer.dock', 'Talvor Assistant dock')}
    >
      {notice ? (
        <p className="ai-bar-notice" role="status">
          {notice}
        </p>
      ) : null}
      <form
        ref={formRef}
        className="overview-minimal-ai-bar ai-bar-form"
        data-multiline={multiline ? 'true' : 'false'}
        onSubmit={submit}
      >
        <div className="ai-bar-actions" onKeyDown={closeOnEscape}>
          <button
            type="button"
            className="ai-bar-actions-button"
            aria-label={t('common.actions', 'Actions')}
            title={t('common.actions', 'Actions')}
            aria-expanded={menuOpen}
            aria-haspopup="menu"
            onClick={() => setMenuOpen((open) => !open)}
          >
            <Plus size={18} aria-hidden="true" />
          </button>
          {menu.mounted && (
            <div
              className="ai-bar-actions-menu"
              role="menu"
              data-state={menu.state}
              onPointerLeave={() => setMenuOpen(false)}
            >
              {QUICK_ACTIONS.map((action) => (
                <button
                  key={action.kind}
                  type="button"
                  role="menuitem"
                  className="ai-bar-action"
                  disabled={actionsDisabled}
                  onClick={() => {
                    setMenuOpen(false);
                    onQuickAction?.(action.kind);
                  }}
                >
                  {t(action.key, action.text)}
                </button>
              ))}
            </div>
          )}
        </div>
        <textarea
          ref={setArea}
          className="ai-bar-input"
          rows={1}
          value={value}
          placeholder={label}
          aria-label={label}
          disabled={disabled}
          onChange={(event) => onChange(event.target.value)}
          onKeyDown={onKeyDown}
        />
        {measure.wordCount > 0 && wordLimit > 0 && (
          <span className={counterClass} title={counterTitle} aria-live="polite">
            {counter}
          </span>
        )}
        <button
          type="submit"
          className="ai-bar-send"
          disabled={sendDisabled}
          aria-label={t('composer.send', 'Send')}
          title={sendTitle}
        >
          <ArrowUp size={18} aria-hidden="true" />
        </button>
      </form>
    </aside>
  );
}
