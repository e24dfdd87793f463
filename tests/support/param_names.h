// Names for the cases of a parameterised test, so that a failing case is
// reported by its row ("table/tk_schema_load.Code/5_type_string_5") and not
// by the bytes of its parameter.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

// The row's index (which keeps names unique), then the words of `text`
// joined by '_': a test name holds only letters, digits and '_'.
inline std::string param_case_name(size_t index, const char* text)
{
    constexpr size_t k_longest = 48;
    std::string out = std::to_string(index);
    bool gap = true;
    for (const char* p = text; p != nullptr && *p != '\0' && out.size() < k_longest; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) == 0) {
            gap = true;
            continue;
        }
        if (gap) {
            out += '_';
            gap = false;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// The name generator of INSTANTIATE_TEST_SUITE_P over a table of rows; `field`
// is the row's text that tells it apart:
//   INSTANTIATE_TEST_SUITE_P(table, suite, ValuesIn(kRows), row_name<&Row::Input>());
template <auto field>
struct row_name {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return param_case_name(info.index, info.param.*field);
    }
};
