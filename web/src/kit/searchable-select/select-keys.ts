// Keys in an open searchable select: arrows move over the enabled matches (wrapping), Home and End
// where they do not belong to the search text, Enter (and Space in a list without search) chooses.
import type { KeyboardEvent } from 'react';
import type { SelectState } from './use-select-state';

export function selectKeyHandlers(select: SelectState, searchable: boolean) {
  const { enabled, current, activeOption, moveTo, choose } = select;

  /** Arrow keys (wrapping) and, where asked, Home and End; answers whether the key was used. */
  const navigate = (event: KeyboardEvent, homeEnd: boolean): boolean => {
    const count = enabled.length;
    switch (event.key) {
      case 'ArrowDown':
        if (count) moveTo(current < 0 ? 0 : (current + 1) % count);
        return true;
      case 'ArrowUp':
        if (count) moveTo(current <= 0 ? count - 1 : current - 1);
        return true;
      case 'Home':
        if (!homeEnd) return false;
        if (count) moveTo(0);
        return true;
      case 'End':
        if (!homeEnd) return false;
        if (count) moveTo(count - 1);
        return true;
      default:
        return false;
    }
  };

  const onSearchKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Without Alt, Home and End stay with the text field and move the caret.
    if (navigate(event, event.altKey)) {
      event.preventDefault();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (activeOption) choose(activeOption);
    }
  };

  const onListKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    if (searchable) return;
    if (navigate(event, true)) {
      event.preventDefault();
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      if (activeOption) choose(activeOption);
    }
  };

  return { onSearchKeyDown, onListKeyDown };
}
