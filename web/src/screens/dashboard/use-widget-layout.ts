// The dashboard's widgets: which are shown, their order and width, stored as they change, with the
// drag that reorders them, its announcement, and the customize mode and gallery that edit them.
import { useCallback, useRef, useState } from 'react';
import { useSortableCards } from '../../kit/sortable-cards';
import { useMasonryRows } from '../../kit/use-masonry-rows';
import {
  defaultLayout,
  gridEntries,
  moveWidget,
  readLayout,
  reorderLayout,
  toggleVisible,
  toggleWidth,
  writeLayout,
  type WidgetEntry,
  type WidgetKey,
} from './dashboard-layout';

type Translate = (key: string, english: string) => string;

export function useWidgetLayout(t: Translate) {
  const [layout, setLayout] = useState<WidgetEntry[]>(() => readLayout());
  const [customizing, setCustomizing] = useState(false);
  const [galleryOpen, setGalleryOpen] = useState(false);
  const [announcement, setAnnouncement] = useState('');

  const changeLayout = useCallback((change: (current: WidgetEntry[]) => WidgetEntry[]) => {
    setLayout((current) => {
      const next = change(current);
      writeLayout(next);
      return next;
    });
  }, []);

  const gridRef = useRef<HTMLDivElement>(null);
  const shown = gridEntries(layout);
  const shownKeys = shown.map((entry) => entry.key);
  const metrics = layout.find((entry) => entry.key === 'metrics');
  // Before the drag: a preview order is placed before the drag reads where the cards went.
  useMasonryRows(
    gridRef,
    `${shown.map((entry) => `${entry.key}:${entry.colSpan}`).join(',')}|${customizing}`,
  );
  const sortable = useSortableCards({
    grid: gridRef,
    keys: shownKeys,
    onCommit: (keys) => changeLayout((current) => reorderLayout(current, keys)),
    onFinish: (key, keys, canceled) => {
      const entry = layout.find((candidate) => candidate.key === key);
      const unchanged =
        keys.length === shownKeys.length && keys.every((k, i) => k === shownKeys[i]);
      if (canceled || unchanged || !entry) {
        setAnnouncement(t('dashboard.dragCanceled', 'Move canceled. Layout unchanged.'));
        return;
      }
      setAnnouncement(
        t('dashboard.widgetMoved', '{{name}} moved to position {{position}}.')
          .replace('{{name}}', entry.title)
          .replace('{{position}}', String(keys.indexOf(key) + 1)),
      );
    },
  });
  const order = sortable.previewKeys ?? shownKeys;
  const ordered = order
    .map((key) => shown.find((entry) => entry.key === key))
    .filter((entry): entry is WidgetEntry => entry !== undefined);

  return {
    layout,
    customizing,
    galleryOpen,
    announcement,
    gridRef,
    /** The grid's widgets in their stored order, and in the drag's preview order while dragged. */
    ordered,
    shownKeys,
    metricsVisible: metrics?.visible === true,
    draggingKey: sortable.draggingKey,
    startDrag: sortable.start,
    toggleCustomizing: () => {
      setCustomizing((on) => !on);
      setGalleryOpen(false);
    },
    openGallery: () => setGalleryOpen(true),
    closeGallery: () => setGalleryOpen(false),
    move: (key: WidgetKey, step: -1 | 1) =>
      changeLayout((current) => moveWidget(current, key, step)),
    toggleWidth: (key: WidgetKey) => changeLayout((current) => toggleWidth(current, key)),
    toggleVisible: (key: WidgetKey) => changeLayout((current) => toggleVisible(current, key)),
    /** Shows a widget picked in the gallery, which closes. */
    showWidget: (key: WidgetKey) => {
      changeLayout((current) =>
        current.map((entry) => (entry.key === key ? { ...entry, visible: true } : entry)),
      );
      setGalleryOpen(false);
    },
    resetLayout: () => {
      changeLayout(() => defaultLayout());
      setGalleryOpen(false);
    },
  };
}

export type WidgetLayout = ReturnType<typeof useWidgetLayout>;
