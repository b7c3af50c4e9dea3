/*
 * Checks the replacement of invalid UTF-8 against one table of cases, each run twice: in one go
 * through replaceInvalidUtf8, and in pieces through Utf8Repair, which must give the same text.
 */
#include "host/utf8_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace vellumine::host {
namespace {

struct RepairCase {
    const char *name;
    // Filled from plain literals, which end at the first zero byte, so a case with a zero byte
    // inside would need an explicit length.
    std::string bytes;
    std::string text;
};

// One U+FFFD for each maximal invalid subsequence.
const RepairCase kRepairCases[] = {
    {"well_formed", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "café 中 😀"},
    {"cut_three_byte_then_ascii", "\xE4\xB8Z", "\uFFFDZ"},
    {"cut_four_byte_at_the_end", "ok \xF0\x9F\x98", "ok \uFFFD"},
    {"cut_three_byte_at_the_end", "a\xE2\x82", "a\uFFFD"},
    {"cut_character_then_a_whole_one", "\xE4\xB8\xE4\xB8\xAD", "\uFFFD中"},
    {"cut_four_byte_then_a_whole_one", "\xF0\x9F\x98\xF0\x9F\x98\x80", "\uFFFD😀"},
    {"lone_continuation_bytes", "\x80x\xBF", "\uFFFDx\uFFFD"},
    {"bytes_that_start_nothing", "\xC0\xC1\xF5\xFF", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"overlong_two_byte", "\xC0\x80", "\uFFFD\uFFFD"},
    {"overlong_three_byte", "\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},
    {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
    {"above_unicode", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    // The example of the Unicode standard's chapter 3 (U+FFFD substitution of maximal subparts).
    {"unicode_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    {"inside_a_long_ascii_run", "abcdefghijkl\xFFmnopqrstuvwxyz0123", "abcdefghijkl\uFFFDmnopqrstuvwxyz0123"},
    {"only_a_lead_byte", "\xF0", "\uFFFD"},
    {"empty", "", ""},
};

// Found by GoogleTest through the namespace of RepairCase; a failure then shows the case's name
// instead of a dump of its bytes.
void PrintTo(const RepairCase &c, std::ostream *out) { *out << c.name; }

class Utf8Repairing : public testing::TestWithParam<RepairCase> {};

TEST_P(Utf8Repairing, GivesOneReplacementForEachMaximalInvalidSubsequence)
{
    EXPECT_EQ(replaceInvalidUtf8(GetParam().bytes), GetParam().text);
}

// However the bytes come in pieces, a character cut by a piece's end included.
TEST_P(Utf8Repairing, ReadsTheSameInPiecesOfAnySize)
{
    const std::string_view bytes = GetParam().bytes;
    // A UTF-8 character has at most four bytes, so these sizes cut it at each inner place and also
    // leave it whole.
    for (std::size_t piece = 1; piece <= 5; ++piece) {
        std::string text;
        // New for each size, because it carries an unfinished character from one piece to the
        // next.
        Utf8Repair repair;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            repair.append(bytes.substr(at, piece), text);
        // A lead byte still waiting for its rest, as in only_a_lead_byte, becomes U+FFFD here.
        repair.finish(text);
        EXPECT_EQ(text, GetParam().text) << "in pieces of " << piece;
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Repairing, testing::ValuesIn(kRepairCases),
                         [](const testing::TestParamInfo<RepairCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vellumine::host
