// The description editor of tasks and routines, which loads on first use.
import { Suspense, useId } from 'react';
import { LazyMarkdownEditor } from '../lazy-editor';
import { useLanguage } from '../../i18n/language';
import { ContentProgress } from '../../kit/kit-pieces';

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
