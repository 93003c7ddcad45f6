// A program run that leaves its exit status and standard error behind in files: the driver starts
// a small wrapper in the program's place, so that a spec can tell how the program ended.
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// GLib criticals, heap corruption caught by glibc, and sanitizer reports (the sanitizer lane
// runs the specs that use this against its instrumented build).
export const ALARMS =
  /-CRITICAL \*\*|double free|corrupted|free\(\): invalid|ERROR: \w+Sanitizer|runtime error:/;

// The wrapper passes a stop on to the program as a shell passes it on to its jobs, so that a test
// that fails half-way leaves no instance behind; once the program has ended it writes its status,
// stderr already complete. With `group`, the program leads a process group of its own, as a
// terminal's foreground job does: the processes it starts share it, and a signal to the group
// reaches them all. With `terminal`, the wrapper runs in a terminal of its own (a tmux server,
// whose process number it writes to `terminal.pid`), as when the program is started from a shell
// in a terminal window: the terminal's end hangs up on the shell, which passes it on.
export function recordedProgram(binary, folder, { group = false, terminal = false } = {}) {
  const script = path.join(folder, 'talvor-recorded');
  writeFileSync(
    script,
    `#!/bin/sh
${group ? 'setsid ' : ''}"${binary}" "$@" 2>"${folder}/stderr" &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null' TERM
trap 'kill -INT "$pid" 2>/dev/null' INT
trap 'kill -HUP "$pid" 2>/dev/null' HUP
while :; do
  wait "$pid"
  status=$?
  kill -0 "$pid" 2>/dev/null || break
done
echo "$status" >"${folder}/status.part" && mv "${folder}/status.part" "${folder}/status"
`,
  );
  chmodSync(script, 0o755);
  if (!terminal) return script;
  const inTerminal = path.join(folder, 'talvor-in-terminal');
  const tmux = `tmux -S "${folder}/terminal.sock" -f /dev/null`;
  writeFileSync(
    inTerminal,
    `#!/bin/sh
${tmux} new-session -d -x 120 -y 40 "${script}" "$@" || exit 1
${tmux} display-message -p '#{pid}' >"${folder}/terminal.pid.part" &&
  mv "${folder}/terminal.pid.part" "${folder}/terminal.pid"
trap '${tmux} kill-server 2>/dev/null' TERM INT HUP
while [ ! -f "${folder}/status" ]; do sleep 0.1; done
`,
  );
  chmodSync(inTerminal, 0o755);
  return inTerminal;
}

export const hasTerminal = () => spawnSync('tmux', ['-V']).status === 0;

export async function waitForFile(file, sleep, timeout = 60000) {
  const end = Date.now() + timeout;
  while (!existsSync(file)) {
    if (Date.now() > end) throw new Error(`the program did not end (no ${path.basename(file)})`);
    await sleep(100);
  }
  return readFileSync(file, 'utf8');
}
