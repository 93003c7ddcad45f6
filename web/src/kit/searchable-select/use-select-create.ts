// The "create" footer of a searchable select: whether the search text may become an option, and
// the create under way, whose failure the panel shows until the next try.
import { useRef, useState, type RefObject } from 'react';
import type { SearchableSelectOption } from './select-props';

export function useSelectCreate(
  onCreate: ((text: string) => Promise<unknown> | void) | undefined,
  options: readonly SearchableSelectOption[],
  search: string,
  setSearch: (search: string) => void,
  inputRef: RefObject<HTMLInputElement | null>,
) {
  const creatingRef = useRef(false);
  const [creating, setCreating] = useState(false);
  const [createFailed, setCreateFailed] = useState(false);

  const createText = search.trim();
  const offerCreate =
    onCreate !== undefined &&
    createText !== '' &&
    !options.some((option) => option.label.toLowerCase() === createText.toLowerCase());

  const runCreate = async () => {
    if (!onCreate || creatingRef.current) return;
    creatingRef.current = true;
    setCreating(true);
    setCreateFailed(false);
    try {
      await onCreate(createText);
      setSearch('');
      inputRef.current?.focus({ preventScroll: true });
    } catch {
      setCreateFailed(true);
    } finally {
      creatingRef.current = false;
      setCreating(false);
    }
  };

  return {
    creatingRef,
    creating,
    createFailed,
    setCreateFailed,
    createText,
    offerCreate,
    runCreate,
  };
}
