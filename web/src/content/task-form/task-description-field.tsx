// The description editor, which loads on first use, and the task editor's description section.
import { Suspense, useId, useState } from 'react';
import { LazyMarkdownEditor } from '../lazy-editor';
import { useLanguage } from '../../i18n/language';
import { ContentProgress } from '../../kit/kit-pieces';
import type { TaskEditorValues } from './task-editor-types';
import './task-editor-form.css';

export interface DescriptionFieldProps {
  id?: string;
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
  compact?: boolean;
  iconOnlySource?: boolean;
  allowImages?: boolean;
  onUploadChange?: (uploading: boolean) => void;
  onError?: (message: string) => void;
}

export function DescriptionField({
  id,
  value,
  onChange,
  disabled = false,
  compact = false,
  iconOnlySource = true,
  allowImages = true,
  onUploadChange,
  onError,
}: DescriptionFieldProps) {
  const { t } = useLanguage();
  const ownId = useId();
  const fieldId = id ?? ownId;
  const label = t('tasks.description', 'Description');
  return (
    <div className="task-description-field">
      {compact ? null : (
        <label className="task-editor-label" htmlFor={fieldId}>
          {label}
        </label>
      )}
      <Suspense fallback={<ContentProgress />}>
        <LazyMarkdownEditor
          id={fieldId}
          label={label}
          value={value}
          onChange={onChange}
          disabled={disabled}
          compact={compact}
          iconOnlySource={iconOnlySource}
          allowImages={allowImages}
          onUploadChange={onUploadChange}
          onError={onError}
        />
      </Suspense>
    </div>
  );
}

export interface EditorDescriptionProps {
  editor: TaskEditorValues;
  idPrefix: string;
  /** Only the caller's busy: an upload in the description leaves the description usable. */
  busy: boolean;
}

/** The editor's description with the description's own errors, such as a failed upload. */
export function EditorDescription({ editor, idPrefix, busy }: EditorDescriptionProps) {
  const [descriptionError, setDescriptionError] = useState('');
  const { values, setShared, uploadChange } = editor;
  return (
    <div className="task-editor-field task-editor-description">
      <DescriptionField
        id={`${idPrefix}-description`}
        value={values.description}
        disabled={busy}
        onChange={(description) => setShared({ description })}
        onUploadChange={uploadChange}
        onError={setDescriptionError}
      />
      {descriptionError ? (
        <p role="alert" className="task-editor-error">
          {descriptionError}
        </p>
      ) : null}
    </div>
  );
}
