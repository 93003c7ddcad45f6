// The toolbar's one tab stop: the arrows move it between the style select and the tools (reversed
// in right-to-left text), Home and End to the first and the last, round at either end.
import { useRef, useState, type KeyboardEvent } from 'react';

// Disabled tools cannot take the focus, so the arrows pass over them.
const TOOL_SELECTOR = 'select:not(:disabled), button[data-tool]:not(:disabled)';

export function useToolbarKeys() {
  const toolbar = useRef<HTMLDivElement>(null);
  // The place (0 for the style select, then the tools in order) that last had the focus.
  const [focusIndex, setFocusIndex] = useState(0);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const tools = [...(toolbar.current?.querySelectorAll<HTMLElement>(TOOL_SELECTOR) ?? [])];
    const index = tools.indexOf(event.target as HTMLElement);
    if (index < 0 || !tools.length) return;
    const rtl = getComputedStyle(toolbar.current!).direction === 'rtl';
    let next: number | null = null;
    if (event.key === 'ArrowRight') next = index + (rtl ? -1 : 1);
    else if (event.key === 'ArrowLeft') next = index + (rtl ? 1 : -1);
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = tools.length - 1;
    if (next === null) return;
    event.preventDefault();
    next = (next + tools.length) % tools.length;
    tools[next].focus();
  };

  return { toolbar, onKeyDown, focusIndex, setFocusIndex };
}
