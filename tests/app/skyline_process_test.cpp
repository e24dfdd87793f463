// The program as a process: a missing start-up archive ends it with status
// 0 and a line naming the archive, before any window; a second copy started
// while one runs ends with status 1 before it makes a window or a device.
// Each run gets a folder of its own with links to the program and its
// content, and a runtime folder of its own for the instance lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder that looks like the program's: the program and every file of
// the content linked, the cache's archives one by one, except `leave_out`.
struct skyline_process_folder {
    fs::path root;

    explicit skyline_process_folder(const char* leave_out)
    {
        root = fs::temp_directory_path() / ("skyline_process_" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "cache");
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all);
        const fs::path bin = SKYLINE_CONTENT_DIR;
        for (const fs::directory_entry& e : fs::directory_iterator(bin)) {
            if (e.path().filename() != "cache") {
                fs::create_symlink(e.path(), root / e.path().filename());
            }
        }
        // The program finds its folder through the system, which resolves
        // links: it must lie in this folder itself (a hard link, or a copy
        // across file systems).
        fs::remove(root / "skyline");
        std::error_code linked;
        fs::create_hard_link(SKYLINE_PROGRAM, root / "skyline", linked);
        if (linked) {
            fs::copy_file(SKYLINE_PROGRAM, root / "skyline");
        }
        for (const fs::directory_entry& e : fs::directory_iterator(bin / "cache")) {
            if (leave_out == nullptr || e.path().filename() != leave_out) {
                fs::create_symlink(e.path(), root / "cache" / e.path().filename());
            }
        }
    }
    ~skyline_process_folder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Starts the program with its standard error into `log`.
    pid_t start(const fs::path& log, const char* max_frames) const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
            setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
            setenv("SKYLINE_MAX_FRAMES", max_frames, 1);
            const std::string program = (root / "skyline").string();
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // Status of the process, or -1 when it did not end within the time.
    static int wait_for(pid_t pid, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    // Whether a running program holds the instance lock in our runtime
    // folder.
    bool instance_locked() const
    {
        for (const fs::directory_entry& e : fs::directory_iterator(root / "runtime")) {
            const int fd = open(e.path().c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (!locked) {
                flock(fd, LOCK_UN);
            }
            close(fd);
            if (locked) {
                return true;
            }
        }
        return false;
    }

    static std::string read(const fs::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST(skyline_process_test, a_missing_start_up_archive_ends_with_0_and_names_it)
{
    const skyline_process_folder folder("startup.qpf_pc");
    const fs::path log = folder.root / "log.txt";
    const int status = skyline_process_folder::wait_for(folder.start(log, "5"), std::chrono::seconds(60));
    const std::string text = skyline_process_folder::read(log);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("startup.qpf_pc"), std::string::npos) << text;
    EXPECT_FALSE(folder.instance_locked());
}

TEST(skyline_process_test, a_second_instance_ends_with_1_before_any_window)
{
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display for the first instance's window";
    }
    const skyline_process_folder folder(nullptr);
    const fs::path first_log = folder.root / "first.txt";
    const pid_t first = folder.start(first_log, "1000000");
    // The first holds the lock from its window's set-up on; bounded wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!folder.instance_locked() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(folder.instance_locked()) << skyline_process_folder::read(first_log);

    const fs::path second_log = folder.root / "second.txt";
    const int second = skyline_process_folder::wait_for(folder.start(second_log, "5"), std::chrono::seconds(60));
    const std::string text = skyline_process_folder::read(second_log);
    EXPECT_EQ(second, 1) << text;
    EXPECT_TRUE(folder.instance_locked()) << "the first one still runs";

    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
}

}  // namespace
