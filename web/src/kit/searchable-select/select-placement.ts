// Where a searchable select's panel goes (under its trigger or above it, kept inside the window),
// and whether the browser can show it as a popover.

export const PANEL_MIN_WIDTH = 260;
export const PANEL_MIN_WIDTH_PLAIN = 176;
export const PANEL_MAX_HEIGHT = 360;
export const PANEL_MIN_HEIGHT = 100;
const VIEWPORT_MARGIN = 12;
const TRIGGER_GAP = 6;
const ROOM_WANTED_BELOW = 240;

export function browserHasPopovers(): boolean {
  return (
    typeof HTMLElement !== 'undefined' && typeof HTMLElement.prototype.showPopover === 'function'
  );
}

/** Puts the panel under the trigger, or above it when there is clearly more room there. */
export function placeSelectPanel(trigger: HTMLElement, panel: HTMLElement, searchable: boolean) {
  const box = trigger.getBoundingClientRect();
  const viewportWidth = window.innerWidth;
  const viewportHeight = window.innerHeight;
  const width = Math.min(
    Math.max(box.width, searchable ? PANEL_MIN_WIDTH : PANEL_MIN_WIDTH_PLAIN),
    viewportWidth - 2 * VIEWPORT_MARGIN,
  );
  const left = Math.max(
    VIEWPORT_MARGIN,
    Math.min(box.left, viewportWidth - VIEWPORT_MARGIN - width),
  );
  const roomBelow = viewportHeight - box.bottom - VIEWPORT_MARGIN;
  const roomAbove = box.top - VIEWPORT_MARGIN;
  const above = roomBelow < ROOM_WANTED_BELOW && roomAbove > roomBelow;
  const maxHeight = Math.max(
    PANEL_MIN_HEIGHT,
    Math.min(PANEL_MAX_HEIGHT, above ? roomAbove : roomBelow),
  );
  const style = panel.style;
  style.position = 'fixed';
  style.margin = '0';
  style.right = 'auto';
  style.width = `${width}px`;
  style.left = `${left}px`;
  style.maxHeight = `${maxHeight}px`;
  if (above) {
    style.top = 'auto';
    style.bottom = `${viewportHeight - box.top + TRIGGER_GAP}px`;
  } else {
    style.top = `${box.bottom + TRIGGER_GAP}px`;
    style.bottom = 'auto';
  }
  panel.dataset.placement = above ? 'top' : 'bottom';
}
