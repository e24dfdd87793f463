// The single-instance lock: an exclusive flock on a file in the user's
// runtime folder. The lock belongs to the open file, so it goes away with the
// process however it ends; the descriptor is deliberately never closed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window/window_internal.h"

bool window_instance_lock(const char* name)
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] == '\0') {
        dir = "/tmp";
    }
    // Only plain characters reach the file name, so a name cannot leave the
    // folder or name a hidden file.
    std::string path = std::string(dir) + "/skyline-";
    for (const char* c = name; *c != '\0'; ++c) {
        const bool plain =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
        path += plain ? *c : '_';
    }
    path += ".lock";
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
    return true;
}
