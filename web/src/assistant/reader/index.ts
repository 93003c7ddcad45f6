// Found items opened from an assistant conversation: in place, in the page dialog, or as details.
export { InlineReaderProvider, useInlineReader, selectionKey } from './inline-reader-provider';
export type {
  InlineReaderProviderProps,
  InlineReaderValue,
  OpenOutcome,
} from './inline-reader-provider';
export { ItemReader, liveItem, type ItemReaderProps, type ReaderSelection } from './item-reader';
export {
  ItemViewsProvider,
  useItemViews,
  isReaderType,
  type DetailsViewProps,
  type ItemEditorProps,
  type ItemViewProps,
  type ItemViews,
  type ReaderItemType,
} from './item-views';
export { ReaderMessageView, type ReaderMessageViewProps } from './reader-message-view';
export {
  detailsItemOf,
  ItemDetailsDialog,
  temporaryRoutine,
  temporaryTask,
  type ItemDetailsDialogProps,
} from './item-details-dialog';
