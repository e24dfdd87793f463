// The program as a process: a missing required archive ends it with status
// 0 and a line naming the archive, before the title; a second copy started
// while one runs ends with status 1 before it makes a window or a device,
// and the first is asked to come to the front; SIGTERM at the title or
// during the boot ends it with status 0.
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

    // Whether `needle` appears in the log within the time.
    static bool wait_for_line(const fs::path& log, const char* needle, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (read(log).find(needle) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

bool skyline_process_has_display()
{
    return std::getenv("DISPLAY") != nullptr;
}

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

TEST(skyline_process_test, a_missing_boot_or_gameplay_archive_ends_with_0_before_the_title)
{
    if (!skyline_process_has_display()) {
        GTEST_SKIP() << "the boot needs the window";
    }
    for (const char* archive : {"interface.qpf_pc", "characters.qpf_pc"}) {
        SCOPED_TRACE(archive);
        const skyline_process_folder folder(archive);
        const fs::path log = folder.root / "log.txt";
        const int status = skyline_process_folder::wait_for(folder.start(log, "1000000"), std::chrono::seconds(60));
        const std::string text = skyline_process_folder::read(log);
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find(archive), std::string::npos) << text;
        EXPECT_EQ(text.find("game_state: pushed 2"), std::string::npos) << text;
    }
}

// SIGTERM once the title is up (the quit state goes on top, then the stack
// unwinds from the top) and as soon as the boot began (the process ends at
// once, before the title).
TEST(skyline_process_test, sigterm_at_the_title_or_during_the_boot_ends_with_0)
{
    if (!skyline_process_has_display()) {
        GTEST_SKIP() << "no display for the window";
    }
    struct sigterm_case {
        const char* after;
        std::vector<const char*> then;
        std::vector<const char*> never;
    };
    const sigterm_case cases[] = {
        {"game_state: pushed 2",
         {"game_state: pushed 10", "game_state: popped 10", "game_state: popped 2", "game_state: popped 1"},
         {}},
        {"game_state: pushed 1", {}, {"game_state: pushed 2"}},
    };
    for (const sigterm_case& c : cases) {
        SCOPED_TRACE(c.after);
        const skyline_process_folder folder(nullptr);
        const fs::path log = folder.root / "log.txt";
        const pid_t pid = folder.start(log, "1000000");
        ASSERT_TRUE(skyline_process_folder::wait_for_line(log, c.after, std::chrono::seconds(60)))
            << skyline_process_folder::read(log);
        kill(pid, SIGTERM);
        EXPECT_EQ(skyline_process_folder::wait_for(pid, std::chrono::seconds(20)), 0);
        const std::string text = skyline_process_folder::read(log);
        size_t at = text.find(c.after);
        for (const char* line : c.then) {
            at = text.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << " missing or out of order in\n" << text;
        }
        for (const char* line : c.never) {
            EXPECT_EQ(text.find(line), std::string::npos) << text;
        }
        EXPECT_FALSE(folder.instance_locked());
    }
}

TEST(skyline_process_test, a_second_instance_ends_with_1_before_any_window)
{
    if (!skyline_process_has_display()) {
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
    // The first one hears the second's request to come to the front.
    EXPECT_TRUE(skyline_process_folder::wait_for_line(first_log, "a second start asked for this window",
                                                      std::chrono::seconds(30)))
        << skyline_process_folder::read(first_log);

    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
}

}  // namespace
