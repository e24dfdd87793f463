#include "lib/jolib/util/debug/content_refuse.h"

#include <gtest/gtest.h>

#include <string>

#include "support/debug_capture.h"

namespace {

TEST(content_refuse, sends_one_error_naming_the_source_and_the_reason)
{
    debug_error_capture capture;
    ASSERT_TRUE(capture.registered);
    const uint32_t errors = debug_error_count();
    EXPECT_FALSE(content_refuse("maps/city.qpf_pc", "entry %d lies beyond the end of the file", 7));
    EXPECT_EQ(capture.lines, "Refused maps/city.qpf_pc: entry 7 lies beyond the end of the file\n");
    EXPECT_EQ(debug_error_count(), errors + 1);

    // A reader without a name still says what it refused.
    capture.lines.clear();
    content_refuse(nullptr, "empty");
    EXPECT_EQ(capture.lines, "Refused (unnamed): empty\n");
}

bool refuse_into(char* line, size_t size, const char* source, const char* reason, ...)
{
    va_list args;
    va_start(args, reason);
    const bool result = content_refuse_v(source, reason, args, line, size);
    va_end(args);
    return result;
}

TEST(content_refuse, hands_the_line_it_sent_to_a_reader_with_a_hook)
{
    debug_error_capture capture;
    char line[24];
    EXPECT_FALSE(refuse_into(line, sizeof line, "zone_a", "packed data of %s missing", "zone_a.str2_pc"));
    EXPECT_EQ(capture.lines, "Refused zone_a: packed data of zone_a.str2_pc missing\n");
    // Cut to the caller's buffer, terminated.
    EXPECT_EQ(std::string(line), std::string("Refused zone_a: packed data of").substr(0, sizeof line - 1));
}

}  // namespace
