// The dialog where the user picks, adds, edits, deletes and resets the suggested prompts.
import { Pencil, Plus, RotateCcw, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useLanguage } from '../../i18n/language';
import { byCount } from '../../i18n/plural';
import { ConfirmDialog } from '../../kit/confirm-dialog';
import { EditorActionButton } from '../../kit/editor-footer';
import { ModalDialog } from '../../kit/modal-dialog';
import { useSuggestedPrompts } from './suggested-prompts';
import './prompts-dialog.css';

export interface PromptsDialogProps {
  isOpen: boolean;
  onClose(): void;
  onSelectPrompt(prompt: string): void;
}

interface RowEdit {
  index: number;
  text: string;
}

interface RowDelete {
  index: number;
  prompt: string;
}

export function PromptsDialog({ isOpen, onClose, onSelectPrompt }: PromptsDialogProps) {
  const { t } = useLanguage();
  const { prompts, addPrompt, removePrompt, updatePrompt, resetToDefaults } = useSuggestedPrompts();
  const [draft, setDraft] = useState('');
  const [editing, setEditing] = useState<RowEdit | null>(null);
  const [deleting, setDeleting] = useState<RowDelete | null>(null);
  const [focusEditOf, setFocusEditOf] = useState<number | null>(null);
  const addField = useRef<HTMLInputElement>(null);
  const editButtons = useRef(new Map<number, HTMLButtonElement>());

  // Closing ends whatever edit or deletion was under way.
  const [wasOpen, setWasOpen] = useState(isOpen);
  if (wasOpen !== isOpen) {
    setWasOpen(isOpen);
    if (!isOpen) {
      setEditing(null);
      setDeleting(null);
    }
  }

  useEffect(() => {
    if (focusEditOf === null) return;
    editButtons.current.get(focusEditOf)?.focus();
    // The focus request is spent once the row's button has it.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setFocusEditOf(null);
  }, [focusEditOf]);

  const endEditing = (index: number) => {
    setEditing(null);
    setFocusEditOf(index);
  };

  const submitAdd = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!draft.trim()) return;
    addPrompt(draft);
    setDraft('');
  };

  const submitEdit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!editing || !editing.text.trim()) return;
    updatePrompt(editing.index, editing.text);
    endEditing(editing.index);
  };

  const reset = () => {
    resetToDefaults();
    setEditing(null);
    addField.current?.focus();
  };

  const confirmDelete = () => {
    if (!deleting) return;
    setDeleting(null);
    // The list may have changed in another view while the question was open.
    const index =
      prompts[deleting.index] === deleting.prompt
        ? deleting.index
        : prompts.indexOf(deleting.prompt);
    if (index < 0) return;
    removePrompt(index);
    if (!editing) return;
    if (editing.index === index) setEditing(null);
    else if (editing.index > index) setEditing({ ...editing, index: editing.index - 1 });
  };

  const choose = (prompt: string) => {
    onClose();
    onSelectPrompt(prompt);
  };

  return (
    <>
      <ModalDialog
        isOpen={isOpen}
        onClose={onClose}
        size="md"
        className="prompts-dialog"
        title={t('ai.managePrompts', 'Customize suggested prompts')}
        description={`${prompts.length} ${byCount(prompts.length, t('ai.promptsCountOne', 'prompt'), t('ai.promptsCount', 'prompts'))}`}
        actions={
          <>
            <button type="button" className="secondary-button" onClick={reset}>
              <RotateCcw aria-hidden="true" size={16} />
              {t('ai.resetDefaults', 'Reset to Defaults')}
            </button>
            <EditorActionButton action="close" onClick={onClose}>
              {t('common.close', 'Close')}
            </EditorActionButton>
          </>
        }
      >
        <form className="prompts-dialog-add" onSubmit={submitAdd}>
          <input
            ref={addField}
            type="text"
            className="prompts-dialog-input"
            value={draft}
            placeholder={t('ai.promptPlaceholder', 'Enter a prompt suggestion...')}
            aria-label={t('ai.promptPlaceholder', 'Enter a prompt suggestion...')}
            onChange={(event) => setDraft(event.target.value)}
          />
          <button type="submit" className="primary-button" disabled={!draft.trim()}>
            <Plus aria-hidden="true" size={16} />
            {t('ai.addPrompt', 'Add')}
          </button>
        </form>
        <ul className="prompts-dialog-list">
          {prompts.map((prompt, index) => (
            <li key={`${index}:${prompt}`} className="prompts-dialog-row">
              {editing?.index === index ? (
                <form className="prompts-dialog-edit" onSubmit={submitEdit}>
                  <input
                    type="text"
                    className="prompts-dialog-input"
                    value={editing.text}
                    aria-label={`${t('common.edit', 'Edit')}: ${prompt}`}
                    autoFocus
                    onChange={(event) => setEditing({ index, text: event.target.value })}
                    onKeyDown={(event) => {
                      // Escape leaves the edit, not the whole dialog.
                      if (event.key !== 'Escape') return;
                      event.preventDefault();
                      event.stopPropagation();
                      endEditing(index);
                    }}
                  />
                  <EditorActionButton action="save" type="submit" disabled={!editing.text.trim()}>
                    {t('common.save', 'Save')}
                  </EditorActionButton>
                  <EditorActionButton action="cancel" onClick={() => endEditing(index)}>
                    {t('common.cancel', 'Cancel')}
                  </EditorActionButton>
                </form>
              ) : (
                <>
                  <button
                    type="button"
                    className="prompts-dialog-text"
                    onClick={() => choose(prompt)}
                  >
                    {prompt}
                  </button>
                  <button
                    ref={(node) => {
                      if (node) editButtons.current.set(index, node);
                      else editButtons.current.delete(index);
                    }}
                    type="button"
                    className="icon-button"
                    title={t('common.edit', 'Edit')}
                    aria-label={`${t('common.edit', 'Edit')}: ${prompt}`}
                    onClick={() => setEditing({ index, text: prompt })}
                  >
                    <Pencil aria-hidden="true" size={15} />
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    title={t('common.delete', 'Delete')}
                    aria-label={`${t('common.delete', 'Delete')}: ${prompt}`}
                    onClick={() => setDeleting({ index, prompt })}
                  >
                    <Trash2 aria-hidden="true" size={15} />
                  </button>
                </>
              )}
            </li>
          ))}
        </ul>
      </ModalDialog>
      <ConfirmDialog
        isOpen={deleting !== null}
        title={t('common.delete', 'Delete')}
        message={
          <>
            {t('ai.deletePromptConfirm', 'Are you sure you want to delete this prompt suggestion?')}
            <q className="prompts-dialog-quote">{deleting?.prompt}</q>
          </>
        }
        onConfirm={confirmDelete}
        onCancel={() => setDeleting(null)}
      />
    </>
  );
}
