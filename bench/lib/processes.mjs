// Memory of a program and the processes it started, read from /proc: proportional set size (PSS)
// per process and, for one process, where its PSS lies by kind of mapping.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';

const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return null;
  }
};

/** The process and every descendant: [{pid, name}]. */
export function processTree(pid) {
  const found = [];
  const visit = (current) => {
    const name = read(`/proc/${current}/comm`);
    if (name === null) return;
    found.push({ pid: current, name: name.trim() });
    for (const task of readdirSync(`/proc/${current}/task`, { withFileTypes: false })) {
      const children = read(`/proc/${current}/task/${task}/children`) ?? '';
      for (const child of children.trim().split(/\s+/).filter(Boolean)) visit(Number(child));
    }
  };
  visit(pid);
  return found;
}

/**
 * {pss, dirty} in kB from smaps_rollup, or null once the process is gone. PSS divides each
 * shared page among the processes mapping it, so it moves with whatever else runs the same
 * libraries (another WebKit program halves the engine's code pages); the private dirty pages
 * (heaps, tiles, written data) are the process's own whatever runs beside it.
 */
export function memoryOf(pid) {
  const rollup = read(`/proc/${pid}/smaps_rollup`);
  if (!rollup) return null;
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
  return { pss: field('Pss'), dirty: field('Private_Dirty') };
}

/** How many processes on the machine run the given command name (as /proc/<pid>/comm has it). */
export function countNamed(name) {
  let count = 0;
  for (const entry of readdirSync('/proc')) {
    if (/^\d+$/.test(entry) && read(`/proc/${entry}/comm`)?.trim() === name) count += 1;
  }
  return count;
}

/** The process running `binary` whose HOME is `home` (each benchmark user has a home of its own). */
export function findProcess(binary, home) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let exe;
    try {
      exe = readlinkSync(`/proc/${entry}/exe`);
    } catch {
      continue;
    }
    if (exe !== binary) continue;
    const environ = read(`/proc/${entry}/environ`) ?? '';
    if (environ.split('\0').includes(`HOME=${home}`)) return Number(entry);
  }
  return null;
}

// Kinds of mapping, first match wins; the names are what the report prints.
const KINDS = [
  [
    'software GL (llvmpipe, LLVM)',
    /\/(libLLVM|swrast_dri|libgallium|kms_swrast|libz3|libdrm|libglapi|libEGL|libGL|libgbm|libepoxy)/,
  ],
  ['WebKit and JavaScriptCore code', /\/lib(webkit2gtk|javascriptcoregtk)/],
  ['other libraries', /\.so(\.|$)/],
  ['fonts', /\.(ttf|otf|ttc|pfb)$|fontconfig|\.cache-/],
  ['shared memory (tiles, buffers)', /^\/memfd:|^\/dev\/shm|^\/SYSV|\(deleted\)$/],
  ['malloc heap', /^\[heap\]$/],
  ['stacks', /^\[stack/],
];

/** PSS in kB of one process by kind of mapping, largest first: [[kind, kB]]. */
export function pssByKind(pid) {
  const smaps = read(`/proc/${pid}/smaps`);
  if (smaps === null) return [];
  const totals = new Map();
  let kind = null;
  for (const line of smaps.split('\n')) {
    const mapping = /^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (mapping) {
      const [, perms, path] = mapping;
      const named = KINDS.find(([, pattern]) => pattern.test(path));
      if (named) kind = named[0];
      else if (path === '')
        kind = perms.includes('x')
          ? 'anonymous executable (JIT)'
          : 'anonymous (JS heap, malloc arenas, tiles)';
      else kind = 'other files';
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) totals.set(kind, (totals.get(kind) ?? 0) + Number(pss[1]));
  }
  return [...totals].sort((a, b) => b[1] - a[1]);
}
