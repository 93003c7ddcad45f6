// Quick actions offered by the assistant composer, shared by every view that shows a conversation.
export {
  QuickActionRunner,
  addDays,
  runQuickAction,
  useQuickActionRunner,
  useSwitchCounter,
  type QuickActionKind,
  type QuickActionRunnerOptions,
} from './quick-actions';
