// Finding the stopped processes below this one in /proc and continuing them.
#include "framework/gtk/stopped_children.hpp"

#include <signal.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::fw::gtk {

namespace {

struct Entry {
    pid_t parent = 0;
    char state = '?';
};

// The state and parent of /proc/{pid}/stat: "pid (comm) S ppid ...", where comm may hold
// anything, spaces and parentheses included, so the fields are read after its last ')'.
bool read_stat(const std::filesystem::path& file, Entry& entry) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line))
        return false;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(line.substr(close + 1));
    long parent = 0;
    if (!(rest >> entry.state >> parent))
        return false;
    entry.parent = static_cast<pid_t>(parent);
    return true;
}

}  // namespace

std::size_t continue_stopped_descendants(pid_t ancestor) {
    std::map<pid_t, Entry> processes;
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = dir.path().filename().string();
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc() || end != name.data() + name.size())
            continue;
        Entry entry;
        if (read_stat(dir.path() / "stat", entry))  // a process that ended meanwhile is skipped
            processes.emplace(pid, entry);
    }
    std::multimap<pid_t, pid_t> children;
    for (const auto& [pid, entry] : processes)
        children.emplace(entry.parent, pid);

    std::size_t continued = 0;
    std::vector<pid_t> next{ancestor};
    while (!next.empty()) {
        const pid_t parent = next.back();
        next.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            const pid_t child = it->second;
            next.push_back(child);
            // 'T': stopped by a signal. A traced stop ('t') is its tracer's to end.
            if (processes[child].state == 'T' && kill(child, SIGCONT) == 0)
                ++continued;
        }
    }
    return continued;
}

}  // namespace talvor::fw::gtk
