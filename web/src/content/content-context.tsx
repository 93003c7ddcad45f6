// The session's content ports (note images, document files, drafts), handed down by the workspace shell.
import { createContext, useContext, type ReactNode } from 'react';

export interface NoteImageUsage {
  configured: boolean;
  usedBytes: number;
  quotaBytes: number;
}

/** Note images on the web service; the store's content API satisfies it. */
export interface NoteImagePort {
  read: (id: string) => Promise<Blob | ArrayBuffer | Uint8Array>;
  upload: (file: File) => Promise<{ src: string }>;
  usage: () => Promise<NoteImageUsage>;
}

export interface ContentPorts {
  images?: NoteImagePort;
  /** Original document files; the notes screen gives this its shape. */
  documents?: unknown;
  /** Recovery drafts; the notes screen gives this its shape. */
  drafts?: unknown;
}

const noPorts: ContentPorts = {};
const ContentContext = createContext<ContentPorts>(noPorts);

export function ContentProvider({
  value,
  children,
}: {
  value: ContentPorts;
  children?: ReactNode;
}) {
  return <ContentContext.Provider value={value}>{children}</ContentContext.Provider>;
}

export function useContent(): ContentPorts {
  return useContext(ContentContext);
}
