// The collapsible frame of an editor inside a conversation: the editor stays mounted while
// collapsed, so nothing typed is lost, and a resume button brings it back.
import { PencilLine } from 'lucide-react';
import {
  createContext,
  useContext,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { useLanguage } from '../../i18n/language';
import { pinInConversation } from '../message-view/conversation-scroll';
import './inline-editor-frame.css';

export type FrameEntity = 'task' | 'routine' | 'note' | 'reminder' | 'document' | (string & {});

export interface InlineEditorFrameProps {
  entity: FrameEntity;
  initiallyCollapsed?: boolean;
  /** Collapses whenever it is set. */
  collapse?: boolean;
  /** Collapses whenever it changes (the chat raises it on every conversation switch). */
  collapseVersion?: number;
  /** Expands whenever it changes to a new non-zero value. */
  reopen?: number;
  /** Replaces the frame's own collapse when the content asks to be put away. */
  onDismiss?: () => void;
  children: ReactNode;
}

interface FrameControl {
  /** The content's own way out: the frame's dismissal, else a collapse. */
  collapse: () => void;
}

const FrameContext = createContext<FrameControl | null>(null);

/** The frame around the calling editor, or null outside one. */
export function useInlineEditorFrame(): FrameControl | null {
  return useContext(FrameContext);
}

// The first free-text field; an editor never starts in a date or time field.
const TITLE_FIELD = [
  'input[name="title"]',
  'input[type="text"]:not([disabled]):not(.date-field-input):not(.time-field)',
  'input:not([type]):not([disabled])',
  'textarea:not([disabled])',
].join(', ');

export function InlineEditorFrame({
  entity,
  initiallyCollapsed = false,
  collapse = false,
  collapseVersion = 0,
  reopen = 0,
  onDismiss,
  children,
}: InlineEditorFrameProps) {
  const { t } = useLanguage();
  const [collapsed, setCollapsed] = useState(initiallyCollapsed || collapse);
  const content = useRef<HTMLDivElement>(null);
  const resume = useRef<HTMLButtonElement>(null);
  // Whether the focus is inside the editor, and whether the next collapse must take it anyway.
  const focusInside = useRef(false);
  const forceFocus = useRef(false);

  // The requests from outside: each new value of one of them collapses or expands once.
  const [seen, setSeen] = useState({ collapse, collapseVersion, reopen });
  if (
    seen.collapse !== collapse ||
    seen.collapseVersion !== collapseVersion ||
    seen.reopen !== reopen
  ) {
    setSeen({ collapse, collapseVersion, reopen });
    if ((collapse && !seen.collapse) || seen.collapseVersion !== collapseVersion) {
      setCollapsed(true);
    } else if (seen.reopen !== reopen && reopen !== 0) {
      setCollapsed(false);
    }
  }

  // An editor opening in a conversation's latest message shows from its heading, however tall.
  const mounted = useRef(false);
  useLayoutEffect(() => {
    const first = !mounted.current;
    mounted.current = true;
    if (collapsed) {
      if (first) return;
      if (focusInside.current || forceFocus.current) resume.current?.focus();
      focusInside.current = false;
      forceFocus.current = false;
      return;
    }
    if (!first) content.current?.querySelector<HTMLElement>(TITLE_FIELD)?.focus();
    if (content.current) pinInConversation(content.current);
  }, [collapsed]);

  const latestDismiss = useRef(onDismiss);
  useLayoutEffect(() => {
    latestDismiss.current = onDismiss;
  });
  const [control] = useState<FrameControl>(() => ({
    collapse: () => {
      if (latestDismiss.current) {
        latestDismiss.current();
        return;
      }
      forceFocus.current = true;
      setCollapsed(true);
    },
  }));

  const resumeText =
    entity === 'routine'
      ? t('ai.continueEditingRoutine', 'Continue editing routine')
      : entity === 'note'
        ? t('ai.continueEditingNote', 'Continue editing note')
        : entity === 'reminder'
          ? t('ai.continueEditingReminder', 'Continue editing reminder')
          : entity === 'document'
            ? t('ai.continueEditingDocument', 'Continue editing document')
            : t('ai.continueEditingTask', 'Continue editing task');

  return (
    <div className={`inline-editor-frame${collapsed ? ' is-collapsed' : ''}`} data-entity={entity}>
      {collapsed ? (
        <button
          ref={resume}
          type="button"
          className="inline-editor-frame-resume"
          onClick={() => setCollapsed(false)}
        >
          <PencilLine size={16} aria-hidden="true" />
          <span>{resumeText}</span>
        </button>
      ) : null}
      <div
        ref={content}
        className="inline-editor-frame-content"
        hidden={collapsed}
        onFocus={() => {
          focusInside.current = true;
        }}
        onBlur={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget as Node | null)) {
            focusInside.current = false;
          }
        }}
      >
        <FrameContext.Provider value={control}>{children}</FrameContext.Provider>
      </div>
    </div>
  );
}
