// The description editor, which loads on first use, and the task editor's description section.
import { Suspense, useId, useState } from 'react';
import { LazyMarkdownEditor } from '../lazy-editor';
import { useLanguage } from '../../i18n/language';
import { ContentProgress } from '../../kit/kit-pieces';
import { RICH_PLACE } from '../drafts/form-place';
import type { RichPlaceProps } from '../drafts/use-form-place';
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
  /** Where typing is in it, kept with a recovery draft and taken back when one is restored. */
  place?: RichPlaceProps;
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
  place,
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
          {...place}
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
  place?: RichPlaceProps;
}

/** The editor's description with the description's own errors, such as a failed upload. */
export function EditorDescription({ editor, idPrefix, busy, place }: EditorDescriptionProps) {
  const [descriptionError, setDescriptionError] = useState('');
  const { values, setShared, uploadChange } = editor;
  return (
    <div className="task-editor-field task-editor-description" {...{ [RICH_PLACE]: 'description' }}>
      <DescriptionField
        id={`${idPrefix}-description`}
        value={values.description}
        disabled={busy}
        onChange={(description) => setShared({ description })}
        onUploadChange={uploadChange}
        onError={setDescriptionError}
        place={place}
      />
      {descriptionError ? (
        <p role="alert" className="task-editor-error">
          {descriptionError}
        </p>
      ) : null}
    </div>
  );
}
