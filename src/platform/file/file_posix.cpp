// Linux implementation of file.h.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file/file.h"
#include "platform/os/os.h"

namespace {

os_critical_section g_root_lock;
std::string g_root;  // empty: the working directory

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Finds `name` in the folder `dir` ignoring ASCII case; the entry's real
// name in `found`.
bool find_nocase(const std::string& dir, const std::string& name, std::string* found)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
        return false;
    }
    bool ok = false;
    while (const dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            *found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

}  // namespace

void sys_file_set_root(const char* root)
{
    os_critical_section_scope guard(g_root_lock);
    g_root.clear();
    if (root && *root) {
        g_root = root;
        for (char& c : g_root) {
            if (c == '\\') {
                c = '/';
            }
        }
        if (g_root.back() != '/') {
            g_root.push_back('/');
        }
    }
}

bool sys_file_resolve(const char* path, char* out, size_t size, bool for_create)
{
    if (size == 0) {
        return false;
    }
    out[0] = '\0';
    if (!path || !*path) {
        return false;
    }
    std::string rel;
    for (const char* p = path; *p; ++p) {
        rel.push_back(*p == '\\' ? '/' : *p);
    }
    std::string base;
    if (rel[0] != '/') {
        os_critical_section_scope guard(g_root_lock);
        base = g_root;
    }
    std::string full = base + rel;
    if (!exists(full)) {
        // Rebuild the path component by component, keeping what exists and
        // matching the rest without regard to case. A component that cannot
        // be found is kept as given (the open then fails, or creates it).
        std::string built = base;
        size_t i = 0;
        if (rel[0] == '/') {
            built.assign(1, '/');
            i = 1;
        }
        while (i < rel.size()) {
            size_t j = rel.find('/', i);
            const bool last = j == std::string::npos;
            if (last) {
                j = rel.size();
            }
            const std::string comp = rel.substr(i, j - i);
            if (!comp.empty()) {
                std::string candidate = built + comp;
                std::string real;
                if (comp != "." && comp != ".." && !exists(candidate)) {
                    const std::string dir = built.empty() ? std::string() : built;
                    if (find_nocase(dir, comp, &real)) {
                        candidate = built + real;
                    }
                }
                built = candidate;
                if (!last) {
                    built.push_back('/');
                }
            } else if (!last && (built.empty() || built.back() != '/')) {
                built.push_back('/');
            }
            i = j + 1;
        }
        full = built;
        (void)for_create;
    }
    if (full.size() + 1 > size) {
        return false;
    }
    std::memcpy(out, full.c_str(), full.size() + 1);
    return true;
}

namespace {

// The path with '/' separators under the root, without looking at the disk;
// false when it does not fit.
bool direct_path(const char* path, char* out, size_t size)
{
    size_t n = 0;
    if (path[0] != '/' && path[0] != '\\') {
        os_critical_section_scope guard(g_root_lock);
        if (g_root.size() + 1 > size) {
            return false;
        }
        std::memcpy(out, g_root.data(), g_root.size());
        n = g_root.size();
    }
    for (const char* p = path; *p; ++p) {
        if (n + 1 >= size) {
            return false;
        }
        out[n++] = *p == '\\' ? '/' : *p;
    }
    out[n] = '\0';
    return true;
}

}  // namespace

int32_t sys_file_open(const char* path, sys_file_mode mode)
{
    if (!path || !*path) {
        return -1;
    }
    char real[4096];
    int flags = O_CLOEXEC;
    switch (mode) {
        case SYS_FILE_READ:
            flags |= O_RDONLY;
            break;
        case SYS_FILE_WRITE:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case SYS_FILE_APPEND:
            flags |= O_WRONLY | O_CREAT;
            break;
        default:
            return -1;
    }
    // For reading, the path as given is tried first: the lookup ignoring
    // case reads folders and is only needed when the case differs. Writes
    // always resolve, so that an existing file in another case is the one
    // replaced rather than a second one created beside it.
    int fd = -1;
    if (mode == SYS_FILE_READ && direct_path(path, real, sizeof(real))) {
        do {
            fd = ::open(real, flags, 0644);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        if (!sys_file_resolve(path, real, sizeof(real), mode != SYS_FILE_READ)) {
            return -1;
        }
        do {
            fd = ::open(real, flags, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            return -1;
        }
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int64_t sys_file_read_at(int32_t fd, void* buffer, uint64_t count, uint64_t position)
{
    uint64_t done = 0;
    auto* dst = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const uint64_t want = count - done > 0x40000000ull ? 0x40000000ull : count - done;
        const ssize_t got = ::pread(fd, dst + done, want, static_cast<off_t>(position + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t sys_file_write_at(int32_t fd, const void* buffer, uint64_t count, uint64_t position)
{
    uint64_t done = 0;
    const auto* src = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const uint64_t want = count - done > 0x40000000ull ? 0x40000000ull : count - done;
        const ssize_t put = ::pwrite(fd, src + done, want, static_cast<off_t>(position + done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (put == 0) {
            break;
        }
        done += static_cast<uint64_t>(put);
    }
    return static_cast<int64_t>(done);
}

int64_t sys_file_seek(int32_t fd, int64_t offset, int32_t origin)
{
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) {
        return -1;
    }
    const off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

bool sys_file_size(int32_t fd, uint64_t* size)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool sys_file_close(int32_t fd)
{
    return fd >= 0 && ::close(fd) == 0;
}

bool sys_file_stat(const char* path, sys_file_info* info)
{
    char real[4096];
    if (!sys_file_resolve(path, real, sizeof(real), false)) {
        return false;
    }
    struct stat st;
    if (::stat(real, &st) != 0) {
        return false;
    }
    if (info) {
        info->size = static_cast<uint64_t>(st.st_size);
        info->is_directory = S_ISDIR(st.st_mode);
        const int64_t secs = static_cast<int64_t>(st.st_mtim.tv_sec);
        const int64_t ticks = secs * 10000000 + static_cast<int64_t>(st.st_mtim.tv_nsec) / 100;
        info->write_time = static_cast<uint64_t>(ticks + static_cast<int64_t>(SYS_FILE_TIME_UNIX_EPOCH));
    }
    return true;
}

bool sys_file_make_directory(const char* path)
{
    char real[4096];
    if (!sys_file_resolve(path, real, sizeof(real), true)) {
        return false;
    }
    if (::mkdir(real, 0755) == 0) {
        return true;
    }
    struct stat st;
    return errno == EEXIST && ::stat(real, &st) == 0 && S_ISDIR(st.st_mode);
}

bool sys_file_remove(const char* path)
{
    char real[4096];
    if (!sys_file_resolve(path, real, sizeof(real), false)) {
        return false;
    }
    return ::unlink(real) == 0 || errno == ENOENT;
}
