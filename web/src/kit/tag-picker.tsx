// The tag chooser of the task, routine and note editors: a multiple select with optional chips.
import { Tag, X } from 'lucide-react';
import { useLanguage } from '../i18n/language';
import { useEntityManager } from './entity-manager-context';
import { SearchableSelect } from './searchable-select';
import type { TagEntity } from '../model';
import './tag-picker.css';

type PickerTag = Pick<TagEntity, 'id' | 'name' | 'deletedAt'>;

export interface TagPickerProps {
  tags: readonly PickerTag[];
  value: readonly string[];
  onToggle: (id: string) => void;
  onCreateTag?: (name: string) => Promise<unknown>;
  onError?: (text: string) => void;
  disabled?: boolean;
  compact?: boolean;
  chips?: boolean;
}

export function TagPicker({
  tags,
  value,
  onToggle,
  onCreateTag,
  onError,
  disabled = false,
  compact = false,
  chips = false,
}: TagPickerProps) {
  const { t } = useLanguage();
  const manager = useEntityManager();

  // The workspace's tags are the freshest; the caller's fill in any the workspace lacks.
  const primary: readonly PickerTag[] = manager?.workspace.tags ?? tags;
  const primaryIds = new Set(primary.map((tag) => tag.id));
  const every = [...primary, ...tags.filter((tag) => !primaryIds.has(tag.id))];
  const offered = every.filter((tag) => tag.deletedAt === null);
  const byId = new Map(offered.map((tag) => [tag.id, tag]));
  const deleted = new Set(every.filter((tag) => tag.deletedAt !== null).map((tag) => tag.id));
  const chosen = value.filter((id) => !deleted.has(id));
  // Ids that name no known tag stay chosen for the caller but are neither shown nor offered.
  const shown = chosen.filter((id) => byId.has(id));

  const label = t('tasks.tags', 'Tags');
  const classes = [
    'tag-picker',
    compact ? 'tag-picker-compact' : null,
    chips ? 'tag-picker-chips' : null,
  ].filter(Boolean);

  return (
    <fieldset className={classes.join(' ')} disabled={disabled}>
      <legend className="tag-picker-legend">
        <Tag aria-hidden="true" size={14} />
        {label}
      </legend>
      {chips && shown.length ? (
        <ul className="tag-picker-chip-list">
          {shown.map((id) => {
            const name = byId.get(id)?.name ?? '';
            return (
              <li key={id} className="tag-chip">
                <span className="tag-chip-name">{name}</span>
                <button
                  type="button"
                  className="tag-chip-remove"
                  aria-label={`${t('common.remove', 'Remove')}: ${name}`}
                  disabled={disabled}
                  onClick={() => onToggle(id)}
                >
                  <X aria-hidden="true" size={12} />
                </button>
              </li>
            );
          })}
        </ul>
      ) : null}
      <SearchableSelect
        multiple
        label={label}
        value={shown}
        options={offered.map((tag) => ({ value: tag.id, label: tag.name }))}
        disabled={disabled}
        triggerIcon={chips ? undefined : <Tag size={14} />}
        triggerLabel={chips ? `+ ${t('notes.addTag', 'Add tag')}` : undefined}
        className="tag-picker-select"
        onChange={(next) => {
          const before = new Set(shown);
          const after = new Set(next);
          for (const id of before) if (!after.has(id)) onToggle(id);
          for (const id of after) if (!before.has(id)) onToggle(id);
        }}
        onCreate={
          onCreateTag
            ? async (name) => {
                try {
                  await onCreateTag(name);
                } catch (failure) {
                  onError?.(t('validation.createTagFailed', 'Could not create tag. Retry.'));
                  // The select shows its own failure and keeps the text for a retry.
                  throw failure;
                }
              }
            : undefined
        }
        manageLabel={t('notes.manageTags', 'Manage Tags')}
        onManage={manager ? () => manager.manage('tag') : undefined}
      />
    </fieldset>
  );
}
