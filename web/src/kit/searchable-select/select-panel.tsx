// A searchable select's open panel: the search field, the options, what says nothing matches or a
// create failed, and the "create" and "manage" footers; Escape closes it.
import { Plus, Settings } from 'lucide-react';
import { useLanguage } from '../../i18n/language';
import { AFTER_TYPING } from '../keystroke-order';
import { selectKeyHandlers } from './select-keys';
import { SelectOptions } from './select-options';
import type { SelectState } from './use-select-state';

export interface SelectPanelProps {
  select: SelectState;
  label: string;
  searchable: boolean;
  multiple: boolean;
  manageLabel?: string;
  onManage?: () => void;
}

export function SelectPanel({
  select,
  label,
  searchable,
  multiple,
  manageLabel,
  onManage,
}: SelectPanelProps) {
  const { t } = useLanguage();
  const { panelRef, panelId, popoverSupported, inputRef, listId, activeDescendant } = select;
  const { search, setSearch, setActiveIndex, setHighlighted, matching, close } = select;
  const { createFailed, offerCreate, creating, createText, runCreate } = select.create;
  const { onSearchKeyDown, onListKeyDown } = selectKeyHandlers(select, searchable);
  return (
    <div
      ref={panelRef}
      id={panelId}
      role="dialog"
      aria-label={label}
      className={
        popoverSupported
          ? 'searchable-select-panel'
          : 'searchable-select-panel searchable-select-fallback-open'
      }
      popover={popoverSupported ? 'auto' : undefined}
      onKeyDown={(event) => {
        if (event.key !== 'Escape') return;
        event.preventDefault();
        event.stopPropagation();
        close(true);
      }}
    >
      {searchable ? (
        <input
          ref={inputRef}
          type="text"
          role="combobox"
          className="searchable-select-search"
          aria-label={`${t('common.search', 'Search')}: ${label}`}
          aria-expanded="true"
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={activeDescendant}
          placeholder={t('common.search', 'Search')}
          autoComplete="off"
          spellCheck={false}
          value={search}
          onChange={(event) => {
            setSearch(event.target.value);
            setActiveIndex(0);
            setHighlighted(true);
          }}
          onKeyDown={onSearchKeyDown}
        />
      ) : null}
      <SelectOptions
        select={select}
        label={label}
        searchable={searchable}
        multiple={multiple}
        onKeyDown={onListKeyDown}
      />
      {matching.length === 0 ? (
        <p className="searchable-select-empty">{t('common.noResults', 'No results found.')}</p>
      ) : null}
      {createFailed ? (
        <p className="searchable-select-error" role="alert">
          {t('validation.createTagFailed', 'Could not create tag. Retry.')}
        </p>
      ) : null}
      {offerCreate ? (
        <button
          type="button"
          className="searchable-select-footer"
          aria-disabled={creating || undefined}
          // It creates what was typed, the last keys too.
          {...{ [AFTER_TYPING]: '' }}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => void runCreate()}
        >
          <Plus aria-hidden="true" size={14} />
          <span>
            {creating
              ? t('common.saving', 'Saving...')
              : `${t('common.create', 'Create')}: ${createText}`}
          </span>
        </button>
      ) : null}
      {onManage ? (
        <button
          type="button"
          className="searchable-select-footer searchable-select-manage"
          data-leaves-filters=""
          onClick={() => {
            close(false);
            onManage();
          }}
        >
          <Settings aria-hidden="true" size={14} />
          <span>{manageLabel ?? t('common.manage', 'Manage')}</span>
        </button>
      ) : null}
    </div>
  );
}
