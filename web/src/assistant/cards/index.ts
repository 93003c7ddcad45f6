// The assistant's result cards and what they hand to the screens.
export { ActionCards, type ActionCardsProps, type ActionCardsCallbacks } from './action-cards';
export { EditResultButton, OpenResultArea, ResultCard, ResultsPanel } from './result-card';
export { assistantErrorText } from './assistant-error-text';
export type { ResultItem } from './result-items';
export {
  createTaskStatusToggle,
  showTaskStatus,
  useTaskStatusToggle,
  type TaskStatusToggle,
  type TaskStatusToggleOptions,
} from './task-status-toggle';
