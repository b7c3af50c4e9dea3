/*
 * Splits JSON values and checks which places lost their text and how it was cut into parts. The
 * remaining JSON is then parsed and placeLongStrings fills the strings back in, which must give
 * the start value again. Pointers and texts that do not fit a value must make it return false.
 */
#include "host/large_strings.h"

#include <gtest/gtest.h>

namespace {

using namespace vellumine::host;
using nlohmann::json;

// Exactly kLargeBytes long, the shortest string these cases expect to leave; one byte less stays.
const std::string kLong(std::size_t(kLargeBytes), 'x');

// 700000 times é is 1400000 bytes of UTF-8. The x put before it starts each é at an odd offset, so
// a cut at an even one would split a character.
std::string repeated(const std::string &text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// What leaves the JSON text, and that putting it back gives the value again.
TEST(LargeStrings, LongStringsLeaveTheJsonTextAndGoBackInTheirPlaces)
{
    struct Case {
        const char *name;
        json value;
        // In key order, because json sorts object keys: "/more" precedes "/rows/0/content"
        // although the case writes rows first. An empty pointer names the whole value.
        std::vector<std::string> pointers;
    };
    const std::vector<Case> cases = {
        {"short strings stay", {{"content", std::string(std::size_t(kLargeBytes) - 1, 'x')}}, {}},
        {"the value itself", kLong, {""}},
        {"in objects and arrays", {{"rows", {{{"id", 1}, {"content", kLong}}, {{"id", 2}, {"content", "short"}}}}, {"more", kLong}},
         {"/more", "/rows/0/content"}},
        {"keys with ~ and /", {{"a/b~c", kLong}}, {"/a~1b~0c"}},
        {"in parts cut between characters", {{"two", "x" + repeated("é", 700000)}, {"four", repeated("😀", 600000)}},
         {"/four", "/two"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SplitJson split = splitLongStrings(c.value);
        std::vector<std::string> pointers;
        std::vector<std::string> texts;
        for (const LongString &text : split.longStrings) {
            pointers.push_back(text.pointer);
            std::string whole;
            for (const QByteArray &part : text.parts) {
                // Each part is whole characters, small enough to read at once.
                EXPECT_LE(part.size(), kPartBytes);
                EXPECT_TRUE(part.isValidUtf8());
                whole += part.toStdString();
            }
            texts.push_back(whole);
        }
        EXPECT_EQ(pointers, c.pointers);
        // The first case is large without any pointer: its kLargeBytes - 1 characters plus key,
        // quotes and braces pass kLargeBytes.
        EXPECT_EQ(split.isLarge(), !c.pointers.empty() || split.json.size() > kLargeBytes);
        json back = json::parse(split.json.toStdString());
        ASSERT_TRUE(placeLongStrings(back, pointers, texts));
        EXPECT_TRUE(back == c.value);
    }
}

TEST(LargeStrings, TextsGoOnlyToPlacesThatHoldNull)
{
    struct Case {
        const char *name;
        std::vector<std::string> pointers;
        std::size_t texts;
    };
    const Case refused[] = {
        {"a place that holds a value", {"/kept"}, 1},
        {"a place that does not exist", {"/missing/0"}, 1},
        {"an array index past the end", {"/list/5"}, 1},
        {"no pointer", {"kept"}, 1},
        {"a text without its pointer", {}, 1},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        // The list has one element, so index 5 lies past its end.
        json value = {{"kept", 1}, {"list", {nullptr}}, {"free", nullptr}};
        EXPECT_FALSE(placeLongStrings(value, c.pointers, std::vector<std::string>(c.texts, "text")));
    }
}

} // namespace
