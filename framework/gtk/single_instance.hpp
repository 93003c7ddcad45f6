// One running instance per user: the first process listens on a Unix socket in a private folder
// of $XDG_RUNTIME_DIR (of the cache folder when that is unset); a later start hands its
// command line and working directory over that socket and ends. Only a peer running as the
// same user is heard, and only a listener running as the same user is told anything.
//
// An instance that is ending answers a later start that it is; so does its silence once its
// loop has ended. The later start then waits until that process has gone (it holds a lock on a
// file beside the socket for as long as it lives, which the system lets go when it ends) and
// claims the instance itself, or until another start waiting beside it has done so, and hands
// over to that one: the person's starts are never lost in the other's end, and however many
// there were, one instance runs.
#pragma once

#include <glib.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvor::fw::gtk {

struct HandOver {
    std::vector<std::string> argv;
    std::string cwd;
    // The desktop's activation token of the later start, which the running instance presents
    // its window with; absent when the start had none.
    std::optional<std::string> activation_token;
};

// The message a later start sends, and its reading; exposed for tests.
std::string encode_hand_over(const HandOver& hand_over);
std::expected<HandOver, std::string> decode_hand_over(std::string_view message);

// The socket's folder: $XDG_RUNTIME_DIR/{identifier}, or {cache}/{identifier} without it.
std::filesystem::path instance_dir(const std::string& identifier);

// How a later start waits for an instance that is ending.
struct InstanceWait {
    // How long at most: longer than the longest end of a program.
    std::chrono::milliseconds patience{std::chrono::seconds(120)};
    // Asked while it waits: true ends the wait, and the start is withdrawn.
    std::function<bool()> give_up;
    // Told once, when the start begins to wait.
    std::function<void()> on_wait;
};

class SingleInstance {
  public:
    using Handler = std::function<void(HandOver)>;

    // withdrawn: the start was asked to end while it waited for an instance that was ending.
    enum class Outcome { claimed, handed_over, withdrawn };

    // Claims the instance, or hands argv and cwd to the one that holds it; waits for one that is
    // ending (see above). When claimed, the handler runs on the default main context's thread
    // for every later start.
    std::expected<Outcome, std::string> claim(const std::string& identifier,
                                              const HandOver& hand_over, Handler handler,
                                              const InstanceWait& waiting = {});
    // From now on a later start is told that this instance is ending, and its command line is
    // not taken. Default main context's thread.
    void refuse_hand_overs() { refusing_ = true; }
    ~SingleInstance();

  private:
    static gboolean on_accept(gint fd, GIOCondition condition, gpointer self);

    int listen_fd_ = -1;
    int alive_fd_ = -1;  // locked for as long as this instance lives
    unsigned source_ = 0;
    std::filesystem::path socket_path_;
    Handler handler_;
    bool refusing_ = false;
};

}  // namespace talvor::fw::gtk
