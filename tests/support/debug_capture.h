// Collects the error texts engine code sends while the capture lives, one
// line each, for tests that check what a failure reports; and a capture of
// warnings and errors as separate entries.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lib/jolib/util/debug/debug_output.h"

class debug_error_capture : public debug_sink {
public:
    debug_error_capture() : debug_sink(DEBUG_LEVEL_ERROR) { registered = debug_add_sink(this); }
    ~debug_error_capture() override { debug_remove_sink(this); }
    debug_error_capture(const debug_error_capture&) = delete;
    debug_error_capture& operator=(const debug_error_capture&) = delete;

    int on_info(uint8_t, const char*, const char*, va_list) override { return 0; }
    int on_warning(uint8_t, const char*, const char*, va_list) override { return 0; }
    int on_error(uint8_t, const char*, const char* format, va_list args) override
    {
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        lines += text;
        if (lines.empty() || lines.back() != '\n') {
            lines += '\n';
        }
        return 0;
    }

    // Success when exactly one line was sent since the capture began (or was
    // cleared) and it is the refusal of `source` with `reason` in it.
    ::testing::AssertionResult refused_once(std::string_view source, std::string_view reason) const
    {
        const std::string head = "Refused " + std::string(source) + ": ";
        if (std::count(lines.begin(), lines.end(), '\n') != 1 || lines.rfind(head, 0) != 0 ||
            lines.find(reason, head.size()) == std::string::npos) {
            return ::testing::AssertionFailure()
                   << "expected one line \"" << head << "...\" with \"" << reason << "\", got: \"" << lines << "\"";
        }
        return ::testing::AssertionSuccess();
    }

    bool registered = false;
    std::string lines;
};

// Collects the warning and error texts sent while the capture lives, each
// as its own entry: for tests that count what a soft failure reports.
class debug_warning_capture : public debug_sink {
public:
    debug_warning_capture() : debug_sink(DEBUG_LEVEL_WARNING) { registered = debug_add_sink(this); }
    ~debug_warning_capture() override { debug_remove_sink(this); }
    debug_warning_capture(const debug_warning_capture&) = delete;
    debug_warning_capture& operator=(const debug_warning_capture&) = delete;

    int on_info(uint8_t, const char*, const char*, va_list) override { return 0; }
    int on_warning(uint8_t, const char*, const char* format, va_list args) override { return add(format, args); }
    int on_error(uint8_t, const char*, const char* format, va_list args) override { return add(format, args); }

    bool registered = false;
    std::vector<std::string> lines;

private:
    int add(const char* format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        lines.emplace_back(text);
        return 0;
    }
};
