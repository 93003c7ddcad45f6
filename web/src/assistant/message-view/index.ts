// The message view of an assistant conversation and the scrolling that follows it.
export {
  AssistantMessageView,
  MessageView,
  type MessageViewProps,
  type ReplyFormSlot,
} from './message-view';
export {
  afterFormResult,
  isFormOnlyReply,
  isLookupOnlyReply,
  replyForm,
  replyText,
  updateReplyData,
  withoutButtons,
} from './message-helpers';
export {
  CONVERSATION_SCROLLER_ATTRIBUTE,
  INLINE_REVEAL_EVENT,
  revealInConversation,
  useConversationScroll,
  type ConversationScroll,
  type ConversationScrollOptions,
} from './conversation-scroll';
