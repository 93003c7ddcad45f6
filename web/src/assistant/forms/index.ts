// The assistant's forms: the dispatcher, the note and reminder forms and the inline frame.
export { AssistantEditDialog, type AssistantEditDialogProps } from './assistant-edit-dialog';
export {
  AssistantFormView,
  editorEntity,
  isFramedForm,
  isProposalForm,
  type AssistantFormViewProps,
} from './assistant-form-view';
export {
  FORM_LIFETIME_MS,
  PayloadOperationIds,
  isDeleteForm,
  isExpiredForm,
  isFindForm,
  sendFormAction,
} from './form-action';
export {
  InlineEditorFrame,
  useInlineEditorFrame,
  type InlineEditorFrameProps,
} from './inline-editor-frame';
export { AssistantNoteForm, type AssistantNoteFormProps } from './note-form';
export { AssistantReminderForm, type AssistantReminderFormProps } from './reminder-form';
