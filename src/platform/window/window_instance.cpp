// The single-instance lock and the "bring to the front" channel. The lock is
// an exclusive flock on a file in the user's runtime folder; it belongs to
// the open file, so it goes away with the process however it ends, and the
// descriptor is deliberately never closed. The instance holding it listens
// on a socket file beside it (mode 0600) for the one message a second start
// sends, and only from a process of the same user.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window/window_internal.h"

namespace {

constexpr char k_raise_message[] = "raise";
constexpr size_t k_raise_length = sizeof(k_raise_message) - 1;

// One listener, for the name of the latest set-up that took its lock.
int g_listener = -1;
pid_t g_listener_owner = 0;
std::string g_listener_path;

// "<runtime folder>/skyline-<name><suffix>". Only plain characters reach the
// file name, so a name cannot leave the folder or name a hidden file.
std::string instance_path(const char* name, const char* suffix)
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] == '\0') {
        dir = "/tmp";
    }
    std::string path = std::string(dir) + "/skyline-";
    for (const char* c = name; *c != '\0'; ++c) {
        const bool plain =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
        path += plain ? *c : '_';
    }
    return path + suffix;
}

bool socket_address(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof(address->sun_path)) {
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The process at the other end runs as this process's user.
bool peer_is_same_user(int fd)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

void listen_for_raise(const char* name)
{
    const std::string path = instance_path(name, ".sock");
    if (g_listener >= 0 && g_listener_owner == getpid()) {
        if (path == g_listener_path) {
            return;
        }
        close(g_listener);
        g_listener = -1;
    }
    sockaddr_un address;
    if (!socket_address(path, &address)) {
        return;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    // The lock is held: a socket file left there belongs to an instance that
    // has ended.
    unlink(path.c_str());
    // Made with mode 0600 from the start (the mask is the process's, and the
    // window is set up before other threads start).
    const mode_t mask = umask(0177);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    umask(mask);
    if (!bound || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    g_listener = fd;
    g_listener_owner = getpid();
    g_listener_path = path;
}

}  // namespace

bool window_instance_lock(const char* name)
{
    const std::string path = instance_path(name, ".lock");
    // This process may ask again (a second set-up): it holds the lock
    // already. A forked child is another instance and asks anew.
    static std::string held;
    static pid_t held_by = 0;
    if (path == held && held_by == getpid()) {
        return true;
    }
    // O_NOFOLLOW: a link planted under that name is refused rather than
    // followed to a file of someone else's choosing.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without the file the instance cannot be checked; running is better
        // than refusing to start.
        std::fprintf(stderr, "instance lock %s: %s\n", path.c_str(), std::strerror(errno));
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return errno != EWOULDBLOCK;
    }
    held = path;
    held_by = getpid();
    listen_for_raise(name);
    return true;
}

void window_instance_raise_other(const char* name)
{
    sockaddr_un address;
    if (!socket_address(instance_path(name, ".sock"), &address)) {
        return;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    // Only told to the running copy of this user, never to a socket someone
    // else made under the name.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 && peer_is_same_user(fd)) {
        send(fd, k_raise_message, k_raise_length, MSG_NOSIGNAL);
    }
    close(fd);
}

int32_t window_instance_poll()
{
    if (g_listener < 0 || g_listener_owner != getpid()) {
        return 0;
    }
    int32_t raised = 0;
    for (;;) {
        const int fd = accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return raised;
        }
        // The sender writes its message right after connecting: a short wait
        // for it, then the connection is done with.
        char message[16];
        pollfd ready{fd, POLLIN, 0};
        ssize_t got = 0;
        if (peer_is_same_user(fd) && poll(&ready, 1, 200) == 1) {
            got = recv(fd, message, sizeof(message), MSG_DONTWAIT);
        }
        close(fd);
        if (got == static_cast<ssize_t>(k_raise_length) && std::memcmp(message, k_raise_message, k_raise_length) == 0) {
            ++raised;
        }
    }
}
