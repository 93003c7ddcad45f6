// The minimize, maximize/restore and close buttons at the right end of the title bar.

interface WindowControlsProps {
  maximized: boolean;
  onMinimize: () => void;
  onToggleMaximize: () => void;
  onClose: () => void;
}

function Glyph({ path }: { path: string }) {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true" focusable="false">
      <path d={path} fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}

export function WindowControls({
  maximized,
  onMinimize,
  onToggleMaximize,
  onClose,
}: WindowControlsProps) {
  return (
    <div
      className="desktop-window-controls"
      role="group"
      aria-labelledby="desktop-window-controls-legend"
    >
      <span id="desktop-window-controls-legend" className="talvor-visually-hidden">
        Window controls
      </span>
      <button
        type="button"
        className="desktop-window-button"
        aria-label="Minimize window"
        data-tooltip="Minimize"
        onClick={onMinimize}
      >
        <Glyph path="M1 6.5h10" />
      </button>
      <button
        type="button"
        className="desktop-window-button"
        aria-label={maximized ? 'Restore window' : 'Maximize window'}
        data-tooltip={maximized ? 'Restore' : 'Maximize'}
        onClick={onToggleMaximize}
      >
        <Glyph path={maximized ? 'M3.5 3.5v-2h7v7h-2M1.5 3.5h7v7h-7z' : 'M1.5 1.5h9v9h-9z'} />
      </button>
      <button
        type="button"
        className="desktop-window-button desktop-window-close"
        aria-label="Close window"
        data-tooltip="Close to tray"
        onClick={onClose}
      >
        <Glyph path="m1.5 1.5 9 9m0-9-9 9" />
      </button>
    </div>
  );
}
