// crashdumper: the report program a crashing process of this project starts.
//
//   crashdumper <pid> <tid> <record address> <build label> <executable folder> <dumps folder>
//
// (the program's own absolute path is the first of the seven fields). It
// reads the crash record at the given address from the process that started
// it, and nothing else of its memory, writes one text report
// "crash-<pid>-<time>.txt" into the dumps folder (made with mode 0700) with
// the fields, the signal, code and fault address, the registers, the thread
// list and the memory map, and exits. It opens no connection and sends
// nothing anywhere.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/crash/crash.h"
#include "platform/os/os.h"

namespace {

bool parse_hex(const char* text, uint64_t* out)
{
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    if (std::strcmp(text, "(nil)") == 0) {
        *out = 0;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 16);
    if (errno != 0 || end == nullptr || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

// The report file, never through a link and never over an older report.
FILE* open_report(const std::string& folder, uint64_t pid, std::string* path)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[96];
        if (attempt == 0) {
            std::snprintf(name, sizeof(name), "crash-%" PRIu64 "-%lld.txt", pid, now);
        } else {
            std::snprintf(name, sizeof(name), "crash-%" PRIu64 "-%lld-%d.txt", pid, now, attempt);
        }
        *path = folder + (folder.back() == '/' ? "" : "/") + name;
        const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "w");
            if (file == nullptr) {
                close(fd);
            }
            return file;
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
}

void copy_file(FILE* out, const std::string& path)
{
    FILE* in = std::fopen(path.c_str(), "re");
    if (in == nullptr) {
        std::fprintf(out, "  (unreadable: %s)\n", std::strerror(errno));
        return;
    }
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) {
        std::fwrite(buffer, 1, got, out);
    }
    std::fclose(in);
}

void write_threads(FILE* out, uint64_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        std::fprintf(out, "  (unreadable: %s)\n", std::strerror(errno));
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        char name[64] = {};
        const int64_t got =
            os_file_read_small((folder + "/" + entry->d_name + "/comm").c_str(), name, sizeof(name) - 1);
        if (got > 0 && name[got - 1] == '\n') {
            name[got - 1] = '\0';
        }
        std::fprintf(out, "  %s %s\n", entry->d_name, got > 0 ? name : "?");
    }
    closedir(dir);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "crashdumper: started by a crashing process with its seven fields\n");
        return 2;
    }
    uint64_t pid = 0;
    uint64_t tid = 0;
    uint64_t record_address = 0;
    if (!parse_hex(argv[1], &pid) || !parse_hex(argv[2], &tid) || !parse_hex(argv[3], &record_address)) {
        std::fprintf(stderr, "crashdumper: bad process, thread or record field\n");
        return 2;
    }
    // Only the process that started it is read: another process id on the
    // command line is refused.
    if (pid != static_cast<uint64_t>(getppid())) {
        std::fprintf(stderr, "crashdumper: process %" PRIu64 " did not start this program\n", pid);
        return 2;
    }
    const std::string dumps = argv[6];
    if (dumps.empty()) {
        std::fprintf(stderr, "crashdumper: no dumps folder\n");
        return 1;
    }
    if (!os_make_private_folder(dumps.c_str())) {
        std::fprintf(stderr, "crashdumper: cannot make the dumps folder %s\n", dumps.c_str());
        return 1;
    }

    crash_record record{};
    bool record_read = false;
    const char* unread_reason = "no record address";
    if (record_address != 0) {
        iovec local{&record, sizeof(record)};
        iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(record_address)), sizeof(record)};
        const ssize_t got = process_vm_readv(static_cast<pid_t>(pid), &local, 1, &remote, 1, 0);
        record_read = got == static_cast<ssize_t>(sizeof(record)) && record.magic == CRASH_RECORD_MAGIC &&
                      record.register_count <= CRASH_REGISTER_MAX;
        unread_reason = got < 0 ? std::strerror(errno) : "not a crash record";
    }

    std::string path;
    FILE* out = open_report(dumps, pid, &path);
    if (out == nullptr) {
        std::fprintf(stderr, "crashdumper: cannot write a report in %s: %s\n", dumps.c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(out, "crash report\n");
    std::fprintf(out, "process %s\nthread %s\nrecord %s\nbuild %s\nexecutable folder %s\ndumps folder %s\n", argv[1],
                 argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (record_read) {
        const char* const signal_name = record.signal != 0 ? sigabbrev_np(record.signal) : nullptr;
        std::fprintf(out, "code 0x%08" PRIx32 "\n", record.code);
        std::fprintf(out, "signal %d (%s%s) code %d\n", record.signal, signal_name != nullptr ? "SIG" : "",
                     signal_name != nullptr ? signal_name : "none", record.signal_code);
        std::fprintf(out, "fault address 0x%" PRIx64 "\n", record.fault_address);
        std::fprintf(out, "registers of thread %" PRIu64 "\n", record.thread_id);
        for (uint32_t i = 0; i < record.register_count; ++i) {
            std::fprintf(out, "  %-8s 0x%016" PRIx64 "\n", crash_register_name(i), record.registers[i]);
        }
    } else {
        std::fprintf(out, "record unreadable: %s\n", unread_reason);
    }
    std::fprintf(out, "threads\n");
    write_threads(out, pid);
    std::fprintf(out, "memory map\n");
    copy_file(out, "/proc/" + std::to_string(pid) + "/maps");
    const bool written = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    std::fclose(out);
    std::fprintf(stderr, "crashdumper: report %s %s\n", path.c_str(), written ? "written" : "incomplete");
    return written ? 0 : 1;
}
