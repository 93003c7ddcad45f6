// Which addresses a reply's link button may open from the quick assistant: only this app's own
// modules, through the shell's navigation; outside pages and other schemes are never followed.
import type { ModuleId } from '../../screens/registry';

const LINK_MODULES: readonly ModuleId[] = ['tasks', 'notes', 'documents', 'routines'];

// A base no real address shares, so that anything naming its own scheme or host stands out.
const BASE = 'talvor-app://workspace/';

/** The module a link opens, or null when the link must be ignored. */
export function quickLinkModule(address: unknown): ModuleId | null {
  if (typeof address !== 'string' || address.trim() === '') return null;
  let url: URL;
  try {
    url = new URL(address, BASE);
  } catch {
    return null;
  }
  if (url.protocol !== 'talvor-app:' || url.host !== 'workspace') return null;
  // Hash routes ("#/tasks") name the module after the hash.
  const path = url.pathname === '/' && url.hash.startsWith('#/') ? url.hash.slice(1) : url.pathname;
  let first: string;
  try {
    first = decodeURIComponent(path.split('/')[1] ?? '');
  } catch {
    return null;
  }
  return (LINK_MODULES as readonly string[]).includes(first) ? (first as ModuleId) : null;
}
