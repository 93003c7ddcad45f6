// The message view's requests to the actions endpoint: each with the account's header where its
// type needs one, the message's data changed by the answers, and the error the view shows.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type Dispatch,
  type RefObject,
  type SetStateAction,
} from 'react';
import { useLanguage } from '../../i18n/language';
import { assistantErrorText } from '../cards/assistant-error-text';
import type { AssistantReplyData } from '../chat-types';
import { runAssistantAction } from '../request-client';
import { replyData, updateReplyData } from './message-helpers';
import type { MessageViewProps } from './message-view-types';
import { findAnswerMembers, findBody, replaceAction, type Loose } from './reply-actions';

const NO_HEADER_TYPES = new Set(['note', 'document']);

export interface MessageRequests {
  /** The props of the last render, for callbacks made once. */
  latest: RefObject<MessageViewProps>;
  /** False once the view has gone: answers that arrive later change nothing. */
  shown: RefObject<boolean>;
  error: string | null;
  setError: Dispatch<SetStateAction<string | null>>;
  /** Changes this message's reply data, while the view is shown. */
  change: (update: (data: AssistantReplyData) => AssistantReplyData) => void;
  /** Sends one request; a failure is thrown as an Error with the text to show. */
  run: (body: Loose) => Promise<Loose>;
  /** Runs every find of the message (of `type`) again, in order. */
  refreshFinds: (type?: string) => Promise<void>;
}

export function useMessageRequests(props: MessageViewProps): MessageRequests {
  const { message, setMessages } = props;
  const { locale } = useLanguage();
  const [error, setError] = useState<string | null>(null);
  const shown = useRef(true);
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const change = useCallback(
    (update: (data: AssistantReplyData) => AssistantReplyData) => {
      if (!shown.current) return;
      setMessages((messages) => updateReplyData(messages, message.id, update));
    },
    [message.id, setMessages],
  );

  const headersFor = useCallback(
    async (type: string | undefined, action: string): Promise<Record<string, string>> => {
      if (type === 'reminder' || (action === 'find' && NO_HEADER_TYPES.has(String(type))))
        return {};
      const bearer = await latest.current.getAuthBearer?.();
      return bearer ? { Authorization: bearer } : {};
    },
    [],
  );

  const run = useCallback(
    async (body: Loose) => {
      try {
        return await runAssistantAction(
          body,
          await headersFor(String(body.type), String(body.action)),
        );
      } catch (failure) {
        throw new Error(assistantErrorText(failure, locale));
      }
    },
    [headersFor, locale],
  );

  const refreshFinds = useCallback(
    async (type?: string) => {
      const finds = (replyData(latest.current.message).actions ?? [])
        .map((action, index) => ({ action, index }))
        .filter(({ action }) => action.action === 'find' && (!type || action.type === type));
      for (const { action, index } of finds) {
        try {
          const answer = await run(findBody(action));
          change((current) =>
            replaceAction(current, index, action, (old) => findAnswerMembers(old, answer)),
          );
        } catch (failure) {
          if (!shown.current) return;
          setError(
            failure instanceof Error && failure.message
              ? failure.message
              : 'Could not refresh results.',
          );
          return;
        }
      }
      // A refresh that went through replaces what an earlier failure said.
      if (shown.current) setError(null);
    },
    [change, run],
  );

  const refreshRequest = props.refreshRequest;
  useEffect(() => {
    if (refreshRequest) void refreshFinds(refreshRequest.type);
  }, [refreshRequest, refreshFinds]);

  return { latest, shown, error, setError, change, run, refreshFinds };
}
