// The conversation machinery shared by the chat screen and the quick assistant.
export { ContinuationOffers, isContinuationError, type OfferMap } from './continuation';
export { ContinuationNotice } from './continuation-notice';
export {
  ConversationList,
  type ConversationListProps,
  type DeleteOutcome,
} from './conversation-list';
export {
  ConversationSessions,
  SESSIONS_DELETED_EVENT,
  type ConversationClient,
  type ConversationSessionsState,
} from './conversation-sessions';
export { formatRelativeTime } from './relative-time';
export { classifyUpdateReply, type UpdateReplyKind } from './update-reply';
