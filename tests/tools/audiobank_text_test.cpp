// The bank source reader: the sample sources build, the same run gives the
// same bytes, and each refusal names the file, the line and the reason.
#include "audiobank/audiobank_text.h"

#include <gtest/gtest.h>

#include "support/param_names.h"

namespace {

const char* const k_init = R"(bank Init init
bus Master
bus Music parent Master volume -3
curve near attenuation 0 0 10 -6
switch_group Surface grass stone default grass
parameter Health default 100 range 0 100
)";

TEST(audiobank_text, sample_sources_build_the_same_bytes_twice)
{
    std::vector<audiobank_output> a;
    std::vector<audiobank_output> b;
    std::string error;
    ASSERT_TRUE(audiobank_from_path(SKYLINE_AUDIO_DATA, a, error)) << error;
    ASSERT_TRUE(audiobank_from_path(SKYLINE_AUDIO_DATA, b, error)) << error;
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 2u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].bytes, b[i].bytes);
    }
}

struct text_bad_source {
    const char* name;
    const char* text;    // the second source, after k_init
    const char* reason;  // "<file>:<line>: " and this
    bool without_init = false;
};

const text_bad_source k_bad[] = {
    {"unknown_name", "bank b\ntone m 1 sine\nsound s m bus Nowhere\n", "b.txt:3: unknown bus \"Nowhere\""},
    {"duplicate_name", "bank b\ntone m 1 sine\ntone m 1 sine\n", "b.txt:3: duplicate media \"m\""},
    {"same_id_two_names", "bank b\ntone m 1 sine\nsound #050C5D72 m\n",
     "b.txt:3: \"#050C5D72\" and \"m\" have the same id"},
    {"long_name", nullptr, "longer than 127 characters"},
    {"long_label", nullptr, "longer than 63 characters"},
    {"not_finite", "bank b\ntone m 1 sine amp nan\n", "b.txt:2: \"nan\" is not a finite number"},
    {"out_of_range", "bank b\ntone m 1 sine\nsound s m priority 101\n", "b.txt:3: \"101\" is outside"},
    {"cycle", "bank b\ntone m 1 sine\nsound s m\nrandom r1 s r2\nrandom r2 r1\n", "contains itself"},
    {"init_reference_without_init", "bank b\ntone m 1 sine\nsound s m 3d near\n",
     "b.txt:3: unknown curve \"near\": no Init bank is in the run", true},
    {"marker_past_end", "bank b\ntone m 0.5 sine marker 0.5 end\n", "b.txt:2: a marker lies past the end"},
    {"unknown_statement", "bank b\nvoice x\n", "b.txt:2: unknown statement \"voice\""},
    {"before_bank", "tone m 1 sine\n", "b.txt:1: \"tone\" before the first bank line"},
    {"bad_state", "bank b\ntone m 1 sine\nsound s m\nswitch w Surface mud=s\n", "b.txt:4: unknown state \"mud\""},
};

class audiobank_refused : public ::testing::TestWithParam<text_bad_source> {};

TEST_P(audiobank_refused, names_file_line_and_reason)
{
    std::string text = GetParam().text != nullptr ? GetParam().text : "";
    if (std::string(GetParam().name) == "long_name") {
        text = "bank b\ntone " + std::string(128, 'n') + " 1 sine\n";
    } else if (std::string(GetParam().name) == "long_label") {
        text = "bank b\ntone m 1 sine marker 0.5 " + std::string(64, 'l') + "\n";
    }
    std::vector<audiobank_source> sources;
    if (!GetParam().without_init) {
        sources.push_back({"init.txt", k_init});
    }
    sources.push_back({"b.txt", text});
    std::vector<audiobank_output> out;
    std::string error;
    EXPECT_FALSE(audiobank_from_text(sources, out, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(sources, audiobank_refused, ::testing::ValuesIn(k_bad), row_name<&text_bad_source::name>());

}  // namespace
