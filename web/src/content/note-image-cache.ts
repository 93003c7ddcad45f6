// Object addresses of note images, shared by every view of one image and released with the last one.
import { useEffect, useState } from 'react';
import { useContent, type NoteImagePort } from './content-context';
import { noteImageId } from './markdown';

interface Entry {
  readers: number;
  pending: Promise<string>;
  url: string | null;
}

// Held weakly so that a signed-out session's port takes its cache with it.
const caches = new WeakMap<NoteImagePort, Map<string, Entry>>();

export interface NoteImageHold {
  url: Promise<string>;
  release: () => void;
}

function toBlob(bytes: Blob | ArrayBuffer | Uint8Array): Blob {
  return bytes instanceof Blob ? bytes : new Blob([bytes as BlobPart]);
}

export function acquireNoteImage(port: NoteImagePort, id: string): NoteImageHold {
  let cache = caches.get(port);
  if (!cache) {
    cache = new Map();
    caches.set(port, cache);
  }
  const images = cache;
  let entry = images.get(id);
  if (entry) {
    entry.readers += 1;
  } else {
    const created: Entry = { readers: 1, url: null, pending: Promise.resolve('') };
    created.pending = Promise.resolve()
      .then(() => port.read(id))
      .then(
        (bytes) => {
          if (created.readers === 0) throw new Error('IMAGE_RELEASED');
          created.url = URL.createObjectURL(toBlob(bytes));
          return created.url;
        },
        (error: unknown) => {
          // A failed read is not remembered: the next view of the image tries again.
          if (images.get(id) === created) images.delete(id);
          throw error;
        },
      );
    // Readers that let go before the read ended must not leave an unhandled rejection behind.
    created.pending.catch(() => undefined);
    images.set(id, created);
    entry = created;
  }
  const held = entry;
  let released = false;
  return {
    url: held.pending,
    release: () => {
      if (released) return;
      released = true;
      held.readers -= 1;
      if (held.readers > 0) return;
      if (held.url) URL.revokeObjectURL(held.url);
      held.url = null;
      if (images.get(id) === held) images.delete(id);
    },
  };
}

/** The displayable address of one image: note images through the cache, others refused. */
export function useNoteImage(address: string): { url: string | null; failed: boolean } {
  const { images } = useContent();
  const id = noteImageId(address);
  const [state, setState] = useState<{ key: string; url: string | null; failed: boolean }>({
    key: '',
    url: null,
    failed: false,
  });
  const key = `${id ?? ''}`;
  useEffect(() => {
    if (!id || !images) return;
    let live = true;
    const hold = acquireNoteImage(images, id);
    hold.url.then(
      (url) => {
        if (live) setState({ key: id, url, failed: false });
      },
      () => {
        if (live) setState({ key: id, url: null, failed: true });
      },
    );
    return () => {
      live = false;
      hold.release();
    };
  }, [id, images]);
  if (!id) return { url: null, failed: true };
  if (!images) return { url: address, failed: false };
  return state.key === key
    ? { url: state.url, failed: state.failed }
    : { url: null, failed: false };
}
