/*
 * Checks how a title is found in HTML, both by findPageTitle on a whole string and by a
 * TitleSearch fed in chunks. One table drives both parameterized tests, so a row added there is
 * tried whole, cut in two at each position, and byte by byte. A last test pins down when a search
 * counts as closed.
 */
#include "commands/web/page_title.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace vellumine::commands::web {
namespace {

struct TitleCase {
    const char *name;
    std::string text;
    std::optional<std::string> title;
};

// std::nullopt expects that no title is found, while an empty string expects an element whose text
// is empty after trimming. The markers match only in lower case and without attributes, and the
// first closing marker after the first opening one ends the title.
const TitleCase kTitleCases[] = {
    {"plain", "<html><head><title>Hello</title></head></html>", "Hello"},
    {"upper-case markers", "<TITLE>Hello</TITLE>", std::nullopt},
    {"mixed-case closing", "<title>Hello</Title>", std::nullopt},
    {"start tag with attributes", "<title lang=\"en\">Hello</title>", std::nullopt},
    {"attributes, then a plain start tag", "<title lang=\"en\">A</title><title>B</title>", "B"},
    {"outer white space, inner break", "<title> \t\r\n Line one\nLine two \n\t</title>", "Line one\nLine two"},
    {"empty element", "<title></title>", ""},
    {"only white space", "<title> \n\t </title>", ""},
    {"no closing after the opening", "</title><title>Hello", std::nullopt},
    {"no opening", "<head>Hello</title>", std::nullopt},
    {"opening twice before one closing", "<title>a<title>b</title>", "a<title>b"},
    {"first of two elements", "<title>first</title><title>second</title>", "first"},
    {"inside a comment ahead of the real one", "<!-- <title>old</title> --><title>new</title>", "old"},
    {"references and markup stay", "<title>Tom &amp; <b>Jerry</b>  here</title>", "Tom &amp; <b>Jerry</b>  here"},
    {"the word NotFound", "<title>NotFound</title>", "NotFound"},
    {"Unicode white space at both ends",
     "<title>\u3000\u00a0\u0085\u1680\u2000\u200a\u2028\u2029\u202f\u205f\v\fTitle\u3000\u2029\u0085</title>", "Title"},
    {"zero-width space is not white space", "<title>\u200bTitle\u200b</title>", "\u200bTitle\u200b"},
    {"white space inside stays", "<title>a\u3000b</title>", "a\u3000b"},
    {"non-ASCII title", "<title>  中文标题 </title>", "中文标题"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TitleCase; failures then show the name.
void PrintTo(const TitleCase &c, std::ostream *out)
{
    *out << c.name;
}

class PageTitleSearch : public testing::TestWithParam<TitleCase> {};

TEST_P(PageTitleSearch, FindsTheTextBetweenTheMarkers)
{
    EXPECT_EQ(findPageTitle(GetParam().text), GetParam().title);
}

// The body arrives in chunks that can split a marker anywhere; the answer must not depend on it.
TEST_P(PageTitleSearch, AnswersAlikeWhateverTheChunks)
{
    const std::string &text = GetParam().text;
    // Both ends are included, so a chunk may be empty: a text of 20 bytes is tried with 21 cuts.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        TitleSearch search;
        search.append(text.substr(0, cut));
        search.append(text.substr(cut));
        EXPECT_EQ(search.title(), GetParam().title) << "cut at " << cut;
    }
    // Two chunks break a marker in one place at most; single bytes break it everywhere at once.
    TitleSearch byteByByte;
    for (const char c : text)
        byteByByte.append(std::string_view(&c, 1));
    EXPECT_EQ(byteByByte.title(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageTitleSearch, testing::ValuesIn(kTitleCases),
                         [](const testing::TestParamInfo<TitleCase> &info) {
                             // Test names may hold only letters, digits and underscores, so "no
                             // opening" becomes no_opening. Names that differ only in punctuation
                             // would clash.
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(PageTitleSearchState, ClosesAtTheClosingMarkerAndIgnoresTheRest)
{
    TitleSearch search;
    search.append("<title>Early");
    EXPECT_FALSE(search.closed());
    // The text has arrived, but it is no title until the closing marker does.
    EXPECT_EQ(search.title(), std::nullopt);
    search.append("</title><title>Later</title>");
    EXPECT_TRUE(search.closed());
    search.append("more text");
    EXPECT_EQ(search.title(), "Early");
}

} // namespace
} // namespace vellumine::commands::web
