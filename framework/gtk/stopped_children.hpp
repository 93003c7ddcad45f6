// The program's own child processes on its way out. The engine's page and network processes end
// by themselves once this process has gone, but only while they run: one that is stopped (by a
// debugger, or SIGSTOP from outside) would wait for ever to learn it, so each is continued first.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace talvor::fw::gtk {

// Sends SIGCONT to every stopped process below `ancestor` (however deep, so also those behind an
// intermediate process such as a sandbox launcher); answers how many it continued. Reads /proc.
std::size_t continue_stopped_descendants(pid_t ancestor);

}  // namespace talvor::fw::gtk
