// The three parts of the interface that load on first use, each in a chunk of its own.
import { lazy } from 'react';

export const LazyMarkdownEditor = lazy(() =>
  import('../content/markdown-editor').then((module) => ({ default: module.MarkdownEditor })),
);

export const LazyEntityManager = lazy(() =>
  import('../screens/manager/entity-manager').then((module) => ({ default: module.EntityManager })),
);

export function loadTourDriver() {
  return import('driver.js');
}
