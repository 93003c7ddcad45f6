// The program's processes as the system lists them: the program started for a profile, and the
// engine's processes below it (however deep, so also behind a sandbox launcher).
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';

/** The program started for this profile, and the inspector address its driver gave it. */
export function programOf(binary, home) {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== binary) continue;
      const env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (!env.includes(`HOME=${home}`)) continue;
      const inspector = env.find((entry) => entry.startsWith('WEBKIT_INSPECTOR_SERVER='));
      return { pid: Number(pid), inspector: inspector?.split('=')[1] };
    } catch {
      // a process that ended meanwhile, or another user's
    }
  }
  throw new Error('the program of this profile is not running');
}

/** Every process below the program: [{ pid, comm }]. */
export function processesUnder(program) {
  const table = spawnSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' }).stdout;
  const rows = table
    .trim()
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .map(([pid, ppid, comm]) => ({ pid: Number(pid), ppid: Number(ppid), comm }));
  const under = new Set([program.pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const row of rows) {
      if (!under.has(row.pid) && under.has(row.ppid)) {
        under.add(row.pid);
        grown = true;
      }
    }
  }
  return rows.filter((row) => row.pid !== program.pid && under.has(row.pid));
}

/** The engine's page processes under the program. */
export const pageProcesses = (program) =>
  processesUnder(program)
    .filter((row) => row.comm.startsWith('WebKitWebProces'))
    .map((row) => row.pid);

/** Whether the process has ended (a zombie no parent has collected yet counts as ended). */
export function ended(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z';
  } catch {
    return true;
  }
}
