// The Markdown editor, loaded in a chunk of its own the first time an editor opens.
import { lazy } from 'react';

export const LazyMarkdownEditor = lazy(() =>
  import('./markdown-editor').then((module) => ({ default: module.MarkdownEditor })),
);
