// One running instance per user: the first process listens on a Unix socket in a private folder
// of $XDG_RUNTIME_DIR (of the cache folder when that is unset); a later start hands its
// command line and working directory over that socket and ends. Only a peer running as the
// same user is heard, and only a listener running as the same user is told anything.
#pragma once

#include <glib.h>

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

class SingleInstance {
  public:
    using Handler = std::function<void(HandOver)>;

    enum class Outcome { claimed, handed_over };

    // Claims the instance, or hands argv and cwd to the one that holds it. When claimed, the
    // handler runs on the default main context's thread for every later start.
    std::expected<Outcome, std::string> claim(const std::string& identifier,
                                              const HandOver& hand_over, Handler handler);
    ~SingleInstance();

  private:
    static gboolean on_accept(gint fd, GIOCondition condition, gpointer self);

    int listen_fd_ = -1;
    unsigned source_ = 0;
    std::filesystem::path socket_path_;
    Handler handler_;
};

}  // namespace talvor::fw::gtk
