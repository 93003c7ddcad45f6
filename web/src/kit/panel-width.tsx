// Resizable panel widths: the stored width with its clamp, the keyboard and pointer handle, the error.
import {
  useCallback,
  useEffect,
  useId,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
} from 'react';

export interface PanelWidthStorage {
  read: () => unknown;
  write: (width: number) => unknown;
}

export const ENTITY_PANEL_WIDTH = { min: 30, max: 70, defaultWidth: 50, step: 2 } as const;
export const ASSISTANT_PANEL_WIDTH = { min: 480, max: 900, defaultWidth: 480, step: 20 } as const;

/** A stored width that is not a finite number gives the default; anything else is kept in range. */
export function clampPanelWidth(
  value: unknown,
  min: number,
  max: number,
  defaultWidth: number,
): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return defaultWidth;
  return Math.min(max, Math.max(min, value));
}

export const clampEntityPanelWidth = (value: unknown) =>
  clampPanelWidth(
    value,
    ENTITY_PANEL_WIDTH.min,
    ENTITY_PANEL_WIDTH.max,
    ENTITY_PANEL_WIDTH.defaultWidth,
  );

export const clampAssistantPanelWidth = (value: unknown) =>
  Math.round(
    clampPanelWidth(
      value,
      ASSISTANT_PANEL_WIDTH.min,
      ASSISTANT_PANEL_WIDTH.max,
      ASSISTANT_PANEL_WIDTH.defaultWidth,
    ),
  );

export interface UsePanelWidthOptions {
  defaultWidth: number;
  clamp: (value: unknown) => number;
  storage?: PanelWidthStorage | null;
  enabled?: boolean;
}

export interface PanelWidth {
  width: number;
  resize: (value: number) => number;
  commitWidth: (value: number) => number;
  saveError: boolean;
}

export function usePanelWidth({
  defaultWidth,
  clamp,
  storage,
  enabled = true,
}: UsePanelWidthOptions): PanelWidth {
  const [width, setWidth] = useState(defaultWidth);
  const [saveError, setSaveError] = useState(false);
  const changes = useRef(0);
  const writes = useRef<Promise<unknown>>(Promise.resolve());
  const clampRef = useRef(clamp);
  useEffect(() => {
    clampRef.current = clamp;
  });

  useEffect(() => {
    if (!enabled || !storage) return;
    let live = true;
    const seen = changes.current;
    Promise.resolve()
      .then(() => storage.read())
      .then(
        (stored) => {
          // The user's own resize while the read ran wins over the stored value.
          if (live && changes.current === seen) setWidth(clampRef.current(stored));
        },
        () => {
          if (live) setSaveError(true);
        },
      );
    return () => {
      live = false;
    };
  }, [enabled, storage]);

  const resize = useCallback((value: number) => {
    const next = clampRef.current(value);
    changes.current += 1;
    setWidth(next);
    return next;
  }, []);

  const commitWidth = useCallback(
    (value: number) => {
      const next = resize(value);
      setSaveError(false);
      if (!enabled || !storage) return next;
      const mark = changes.current;
      writes.current = writes.current
        .catch(() => undefined)
        .then(() => storage.write(next))
        .then(
          () => {
            if (changes.current === mark) setSaveError(false);
          },
          () => {
            if (changes.current === mark) setSaveError(true);
          },
        );
      return next;
    },
    [enabled, storage, resize],
  );

  return { width, resize, commitWidth, saveError };
}

export interface PanelResizeHandleProps {
  panel: HTMLElement | null;
  controlsId?: string;
  label: string;
  helpText?: string;
  width: number;
  min: number;
  max: number;
  defaultWidth: number;
  step: number;
  unitLabel: string;
  onResize: (value: number) => void;
  onCommit: (value: number) => void;
  measureDragWidth?: (pixels: number) => number;
  disabled?: boolean;
}

interface Drag {
  pointerId: number;
  startX: number;
  startPixels: number;
  startValue: number;
  last: number;
}

export function PanelResizeHandle({
  panel,
  controlsId,
  label,
  helpText,
  width,
  min,
  max,
  defaultWidth,
  step,
  unitLabel,
  onResize,
  onCommit,
  measureDragWidth,
  disabled = false,
}: PanelResizeHandleProps) {
  const helpId = useId();
  const drag = useRef<Drag | null>(null);
  const rounded = Math.round(width);

  const endDrag = useCallback(() => {
    const current = drag.current;
    drag.current = null;
    panel?.removeAttribute('data-resizing');
    return current;
  }, [panel]);

  const cancelDrag = useCallback(() => {
    const current = endDrag();
    if (current) onResize(current.startValue);
  }, [endDrag, onResize]);

  // Escape must end a drag before any dialog or menu hears it.
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape' || !drag.current) return;
      event.preventDefault();
      event.stopPropagation();
      cancelDrag();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [cancelDrag]);

  useEffect(() => () => void endDrag(), [endDrag]);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (disabled || event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.focus();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    panel?.setAttribute('data-resizing', 'true');
    drag.current = {
      pointerId: event.pointerId,
      startX: event.clientX,
      startPixels: panel?.getBoundingClientRect().width ?? 0,
      startValue: width,
      last: width,
    };
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    // The panel sits on the right, so moving the pointer left widens it.
    const pixels = current.startPixels + (current.startX - event.clientX);
    current.last = measureDragWidth ? measureDragWidth(pixels) : pixels;
    onResize(current.last);
  };

  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag.current || drag.current.pointerId !== event.pointerId) return;
    const finished = endDrag();
    if (finished) onCommit(finished.last);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (disabled) return;
    const next =
      event.key === 'ArrowLeft'
        ? width + step
        : event.key === 'ArrowRight'
          ? width - step
          : event.key === 'Home'
            ? min
            : event.key === 'End'
              ? max
              : null;
    if (next === null) return;
    event.preventDefault();
    onCommit(next);
  };

  return (
    <div
      role="separator"
      className="entity-panel-resizer"
      aria-orientation="vertical"
      aria-controls={controlsId}
      aria-label={label}
      aria-describedby={helpText ? helpId : undefined}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={rounded}
      aria-valuetext={`${rounded}${unitLabel}`}
      aria-disabled={disabled || undefined}
      tabIndex={disabled ? -1 : 0}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={cancelDrag}
      onLostPointerCapture={() => {
        if (drag.current) cancelDrag();
      }}
      onDoubleClick={() => {
        if (!disabled) onCommit(defaultWidth);
      }}
      onKeyDown={onKeyDown}
    >
      {helpText ? (
        <span id={helpId} className="talvor-visually-hidden">
          {helpText}
        </span>
      ) : null}
    </div>
  );
}

export function PanelSizeError({ message }: { message: string }) {
  return <output className="entity-panel-size-error">{message}</output>;
}
