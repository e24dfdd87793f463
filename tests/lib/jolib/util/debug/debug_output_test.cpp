#include "lib/jolib/util/debug/debug_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/os.h"

namespace {

struct received {
    char op;  // 'e', 'w' or 'i'
    std::string channel;
    std::string text;
    bool operator==(const received&) const = default;
};

std::ostream& operator<<(std::ostream& os, const received& r)
{
    return os << r.op << " [" << r.channel << "] " << r.text;
}

// Records every text it receives, formatted; registered for its lifetime.
class recording_sink : public debug_sink {
public:
    explicit recording_sink(int32_t sink_level, bool declines = false) : debug_sink(sink_level), m_declines(declines)
    {
        EXPECT_TRUE(debug_add_sink(this));
    }
    ~recording_sink() override { EXPECT_TRUE(debug_remove_sink(this)); }

    int on_info(uint8_t, const char* channel, const char* format, va_list args) override
    {
        return record('i', channel, format, args);
    }
    int on_error(uint8_t, const char* channel, const char* format, va_list args) override
    {
        return record('e', channel, format, args);
    }
    int on_warning(uint8_t, const char* channel, const char* format, va_list args) override
    {
        return record('w', channel, format, args);
    }
    bool declines_restricted() override { return m_declines; }

    std::vector<received> texts()
    {
        os_critical_section_scope hold(m_lock);
        return m_texts;
    }

private:
    int record(char op, const char* channel, const char* format, va_list args)
    {
        std::string text(4096, '\0');
        const int n = std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(n > 0 ? size_t(n) : 0);
        os_critical_section_scope hold(m_lock);
        m_texts.push_back({op, channel, text});
        return int(m_texts.size());
    }

    const bool m_declines;
    os_critical_section m_lock;
    std::vector<received> m_texts;
};

int send_filtered(int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = debug_output_filtered(level, 0, "c", format, args);
    va_end(args);
    return result;
}

// Starts and ends every test with folding and promotion off and nothing pending.
class debug_output : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        debug_flush_repeats();
        debug_set_repeat_folding(0);
        debug_set_warning_promotion(0);
    }
};

TEST_F(debug_output, folding_counts_repeats_and_reports_them_on_the_next_text)
{
    recording_sink sink(DEBUG_LEVEL_INFO);
    debug_set_repeat_folding(1);
    for (int i = 0; i < 3; ++i) {
        debug_error(false, "always_on", "missing %s", "bitmap");
    }
    debug_info(false, "streaming", "loaded");
    // The same text on another channel is not a repeat.
    debug_info(false, "other", "loaded");
    debug_info(false, "other", "loaded");
    debug_flush_repeats();
    debug_flush_repeats();  // nothing pending any more

    const std::vector<received> expected = {
        {'e', "always_on", "missing bitmap"},
        {'e', "always_on", "...Previous message duplicated 2 additional times."},
        {'i', "streaming", "loaded"},
        {'i', "other", "loaded"},
        {'i', "other", "...Previous message duplicated 1 additional times."},
    };
    EXPECT_EQ(sink.texts(), expected);
}

TEST_F(debug_output, without_folding_every_text_is_delivered)
{
    recording_sink sink(DEBUG_LEVEL_INFO);
    debug_warning(false, "a", "same");
    debug_warning(false, "a", "same");
    debug_flush_repeats();
    EXPECT_EQ(sink.texts().size(), 2u);
}

TEST_F(debug_output, long_texts_are_never_folded)
{
    recording_sink sink(DEBUG_LEVEL_INFO);
    debug_set_repeat_folding(1);
    const std::string first(1024, 'a');
    const std::string second(1500, 'b');
    const std::string fits(1023, 'c');
    debug_error(false, "ch", "%s", first.c_str());
    debug_error(false, "ch", "%s", second.c_str());
    debug_error(false, "ch", "%s", second.c_str());
    debug_error(false, "ch", "%s", fits.c_str());
    debug_error(false, "ch", "%s", fits.c_str());
    debug_flush_repeats();

    const std::vector<received> expected = {
        {'e', "ch", first},
        {'e', "ch", second},
        {'e', "ch", second},
        {'e', "ch", fits},
        {'e', "ch", "...Previous message duplicated 1 additional times."},
    };
    EXPECT_EQ(sink.texts(), expected);
}

TEST_F(debug_output, every_sink_gets_the_arguments_intact)
{
    // Formatting for the folding compare and each sink read the arguments:
    // each needs its own copy of the argument list.
    recording_sink first(DEBUG_LEVEL_INFO);
    recording_sink second(DEBUG_LEVEL_INFO);
    for (const int folding : {0, 1}) {
        debug_set_repeat_folding(folding);
        debug_info(false, "ch", "%s %d %.1f %s", "text", 42 + folding, 2.5, "end");
    }
    const std::vector<received> expected = {{'i', "ch", "text 42 2.5 end"}, {'i', "ch", "text 43 2.5 end"}};
    EXPECT_EQ(first.texts(), expected);
    EXPECT_EQ(second.texts(), expected);
}

TEST_F(debug_output, sinks_filter_by_level_and_restriction_last_registered_first)
{
    recording_sink everything(DEBUG_LEVEL_INFO);
    recording_sink serious(DEBUG_LEVEL_WARNING, /*declines=*/true);

    debug_error(false, "c", "e");
    debug_warning(false, "c", "w");
    debug_info(false, "c", "i");
    debug_error(true, "c", "restricted");

    EXPECT_EQ(serious.texts(), (std::vector<received>{{'e', "c", "e"}, {'w', "c", "w"}}));
    EXPECT_EQ(everything.texts().size(), 4u);

    const uint32_t errors = debug_error_count();
    debug_set_warning_promotion(1);
    debug_warning(false, "c", "promoted");
    EXPECT_EQ(debug_error_count(), errors + 1);
    EXPECT_EQ(serious.texts().back(), (received{'e', "c", "promoted"}));

    // The result is that of the last sink called: `everything`, registered
    // first, now holding its sixth text (`serious` would answer 4).
    EXPECT_EQ(send_filtered(DEBUG_LEVEL_ERROR, "%s", "x"), 6);
}

TEST_F(debug_output, counts_every_text_sent_from_many_threads)
{
    recording_sink sink(DEBUG_LEVEL_ERROR);
    debug_set_repeat_folding(1);
    const uint32_t errors = debug_error_count();
    const uint32_t warnings = debug_warning_count();
    const uint32_t infos = debug_info_count();

    constexpr int kThreads = 8;
    constexpr int kTexts = 500;
    std::vector<os_thread*> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(os_thread_create(
            [](void* arg) {
                const int id = int(reinterpret_cast<intptr_t>(arg));
                for (int i = 0; i < kTexts; ++i) {
                    debug_error(false, "threads", "thread %d", id % 2);
                    debug_warning(false, "threads", "w");
                    debug_info(false, "threads", "i");
                }
            },
            reinterpret_cast<void*>(intptr_t(t)), 0, "debug_test"));
        ASSERT_NE(threads.back(), nullptr);
    }
    for (os_thread* t : threads) {
        EXPECT_TRUE(os_thread_join(t));
    }
    debug_flush_repeats();

    EXPECT_EQ(debug_error_count() - errors, uint32_t(kThreads * kTexts));
    EXPECT_EQ(debug_warning_count() - warnings, uint32_t(kThreads * kTexts));
    EXPECT_EQ(debug_info_count() - infos, uint32_t(kThreads * kTexts));

    // Delivered texts plus the repeats their duplicate lines report add up
    // to every error sent.
    uint32_t total = 0;
    for (const received& r : sink.texts()) {
        unsigned repeats = 0;
        total += std::sscanf(r.text.c_str(), "...Previous message duplicated %u", &repeats) == 1 ? repeats : 1;
    }
    EXPECT_EQ(total, uint32_t(kThreads * kTexts));
}

TEST_F(debug_output, stderr_sink_writes_errors_and_warnings)
{
    ::testing::internal::CaptureStderr();
    debug_register_stderr_sink();
    debug_register_stderr_sink();  // registered once only
    debug_error(false, "always_on", "broken %d", 7);
    debug_warning(false, "streaming", "slow\n");
    debug_info(false, "always_on", "not shown");
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[always_on] error: broken 7\n[streaming] warning: slow\n");
}

}  // namespace
