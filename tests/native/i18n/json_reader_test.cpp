/*
 * Writes JSON to real files, reads them as plugin language files and compares the values or the
 * exact error text. Most tests go through readErrorOf, which turns a parse error into its text and
 * success into an empty one. The expected places count lines from 1 and bytes, not characters,
 * within a line, so many are worked out from the length of the text before the fault.
 */
#include "i18n_fixture.h"

#include "i18n/byte_source.h"
#include "i18n/json_error.h"
#include "i18n/json_reader.h"
#include "i18n/plugin_language.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

using namespace vellumine::i18n;
using i18n_test::TempDir;

namespace {

// Reads BYTES from a real file as a plugin language file: the error text, or "" when it reads.
std::string readErrorOf(const std::string &bytes, PluginLanguage *read = nullptr)
{
    // Lives until the function returns, so the file exists for the whole read.
    TempDir dir;
    const auto path = dir.path() / "sample.json";
    i18n_test::writeFile(path, bytes);
    std::string openError;
    auto file = LanguageFile::open(path.string(), openError);
    // The prefix keeps a failed opening apart from the parser's own messages.
    if (!file)
        return "open failed: " + openError;
    try {
        PluginLanguage plugin = read_plugin_language(std::move(*file));
        // Filled after a complete read; on an error the caller's object stays as it was.
        if (read)
            *read = std::move(plugin);
        return "";
    } catch (const JsonError &error) {
        return error.text();
    }
}

// These are 34 bytes, so the locale value starts at column 35.
const std::string kHead = R"({"id":"a","pluginId":"p","locale":)";

std::string withLocale(const std::string &raw)
{
    return kHead + raw + "}";
}

// For faults on the first line; cases on other lines spell out their place.
std::string at(std::size_t column)
{
    return " at line 1 column " + std::to_string(column);
}

} // namespace

TEST(I18nJsonReader, ReportsTheMessageAndPlaceOfEachFault)
{
    const std::size_t head = kHead.size(); // the column of the last byte before the locale value
    const struct {
        const char *name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"empty file", "", "EOF while parsing a value at line 1 column 0"},
        {"blanks only", "  \n\t ", "EOF while parsing a value at line 2 column 2"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "expected value" + at(1)},
        {"duplicate key, at its colon", R"({"id":"a","id":"b"})", "duplicate field `id`" + at(15)},
        {"duplicate key, also with equal values", R"({"id":"a" ,"id" :"a"})", "duplicate field `id`" + at(17)},
        {"missing member, at the closing brace", R"({"id":"a","pluginId":"p"})", "missing field `locale`" + at(25)},
        {"bad escape", R"({"id":"a\qb"})", "invalid escape" + at(10)},
        {"bad hex escape", R"({"id":"\u12G4"})", "invalid escape" + at(13)},
        {"lone trailing surrogate", R"({"id":"\uDC00"})", "lone leading surrogate in hex escape" + at(13)},
        {"leading surrogate without a partner", R"({"id":"\uD800x"})", "unexpected end of hex escape" + at(14)},
        {"leading surrogate with a non-surrogate", R"({"id":"\uD800\u0041"})",
         "lone leading surrogate in hex escape" + at(19)},
        {"invalid UTF-8 byte", "{\"id\":\"a\xFF\"}", "invalid unicode code point" + at(9)},
        {"overlong UTF-8 form", "{\"id\":\"\xC0\xAF\"}", "invalid unicode code point" + at(8)},
        {"UTF-8 encoded surrogate", "{\"id\":\"\xED\xA0\x80\"}", "invalid unicode code point" + at(9)},
        {"cut-off UTF-8 sequence", "{\"id\":\"\xE4\xB8\"}", "invalid unicode code point" + at(10)},
        {"invalid UTF-8 in a key", "{\"i\xFF\":1}", "invalid unicode code point" + at(4)},
        {"invalid UTF-8 in a skipped member", "{\"x\":[\"\xFF\"]}", "invalid unicode code point" + at(8)},
        {"raw line break in a text", "{\"id\":\"a\nb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"text cut off", R"({"id":"abc)", "EOF while parsing a string" + at(10)},
        {"object cut off", R"({"id":"a")", "EOF while parsing an object" + at(9)},
        {"no comma between members", R"({"id":"a" "pluginId":"p"})", "expected `,` or `}`" + at(11)},
        {"no colon", R"({"id" "a"})", "expected `:`" + at(7)},
        {"unquoted key", R"({id:"a"})", "key must be a string" + at(2)},
        {"trailing comma in a record", R"({"id":"a",})", "trailing comma" + at(11)},
        {"misspelt null", R"({"id":nul})", "expected ident" + at(10)},
        {"text member given a number", R"({"id":5,"pluginId":"p","locale":1})",
         "invalid type: integer `5`, expected a string" + at(8)},
        {"record given null", "null", "invalid type: null, expected struct PluginLanguage" + at(4)},
        {"record given a text", R"("x\"y")", "invalid type: string \"x\\\"y\", expected struct PluginLanguage" + at(6)},
        {"short array form", R"(["a","p"])", "invalid length 2, expected struct PluginLanguage with 3 elements" + at(9)},
        {"long array form", R"(["a","p",1,2])", "trailing characters" + at(12)},
        {"array form with a trailing comma", R"(["a","p",1,])", "trailing comma" + at(12)},
        {"second document", withLocale("1") + "{}", "trailing characters" + at(head + 3)},
        {"leading zero", withLocale("01"), "invalid number" + at(head + 2)},
        {"minus alone", withLocale("-"), "invalid number" + at(head + 2)},
        {"no digit after the point", withLocale("1."), "invalid number" + at(head + 3)},
        {"number too large", withLocale("1e400"), "number out of range" + at(head + 6)},
        {"trailing comma in a value", withLocale("[1,]"), "trailing comma" + at(head + 4)},
        {"no comma in a list", withLocale("[1 2]"), "expected `,` or `]`" + at(head + 4)},
        {"list cut off", kHead + "[1", "EOF while parsing a list" + at(head + 2)},
        {"value cut off", kHead, "EOF while parsing a value" + at(head)},
        {"character that starts no value", withLocale("?"), "expected value" + at(head + 1)},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(readErrorOf(testCase.bytes), testCase.error) << testCase.name;
}

TEST(I18nJsonReader, LimitsTheNestingOfKeptValuesTo127Levels)
{
    // The record's own brace is the first level, so the locale may open 126 more.
    const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    PluginLanguage plugin;
    EXPECT_EQ(readErrorOf(withLocale(nested(126)), &plugin), "");
    EXPECT_TRUE(plugin.locale.is_array());
    // Each bracket is one byte, so the first one too many is the 127th, at column 34 + 127 = 161.
    EXPECT_EQ(readErrorOf(withLocale(nested(127))), "recursion limit exceeded" + at(kHead.size() + 127));
    // Each level takes the five bytes {"a": and the 127th brace is refused, at column 34 + 5 * 126
    // + 1 = 665. The objects are never closed, since reading stops before the end matters.
    std::string objects;
    for (int level = 0; level < 127; ++level)
        objects += R"({"a":)";
    EXPECT_EQ(readErrorOf(withLocale(objects)), "recursion limit exceeded" + at(kHead.size() + 5 * 126 + 1));
}

TEST(I18nJsonReader, SkipsAValueOfAnyDepthWithoutRecursion)
{
    // Far beyond the limit for kept values and deep enough to exhaust the stack if each level were
    // a nested call. The member "extra" is unknown to the record, so its value is skipped and the
    // limit does not apply.
    const std::size_t depth = 100000;
    const std::string deep = std::string(depth, '[') + R"({"k":"v"})" + std::string(depth, ']');
    PluginLanguage plugin;
    EXPECT_EQ(readErrorOf(R"({"extra":)" + deep + R"(,"id":"a","pluginId":"p","locale":{"t":"x"}})", &plugin), "");
    EXPECT_EQ(plugin.id, "a");
    EXPECT_EQ(plugin.locale, nlohmann::json({{"t", "x"}}));

    // The skipped value is still read through: a fault at its bottom fails the file.
    const std::string broken = std::string(depth, '[') + "}" + std::string(depth, ']');
    // Five bytes for {"x": and 100000 brackets come first, so the stray brace is at column 100006.
    EXPECT_EQ(readErrorOf(R"({"x":)" + broken + "}"), "expected value" + at(5 + depth + 1));
}

TEST(I18nJsonReader, HoldsValuesWithSortedKeysAndTheLaterOfRepeatedKeys)
{
    PluginLanguage plugin;
    const std::string locale =
        R"({"b":1,"a":[true,false,null,-3,1.5,"\u00e9\ud83d\ude00\/"],"B":{},"ab":2,"a":{"z":0,"y":18446744073709551615}})";
    ASSERT_EQ(readErrorOf(withLocale(locale), &plugin), "");
    // The second "a" replaces the first, and the sorting is by bytes: B, a, ab, b. The number is
    // the largest unsigned 64-bit value and must stay an exact integer.
    EXPECT_EQ(plugin.locale.dump(), R"({"B":{},"a":{"y":18446744073709551615,"z":0},"ab":2,"b":1})");
    // The list under the first "a" was discarded above, so similar values are read again here to
    // check their decoding; the two surrogate escapes join into one character.
    ASSERT_EQ(readErrorOf(withLocale(R"([-3,1.5,"\u00e9\ud83d\ude00\/\t"])"), &plugin), "");
    EXPECT_EQ(plugin.locale, nlohmann::json::parse(R"([-3,1.5,"é😀/\t"])"));
}

TEST(I18nJsonReader, ReadsTheArrayFormLikeTheObjectForm)
{
    PluginLanguage fromArray;
    PluginLanguage fromObject;
    // The members are taken by position as id, pluginId and locale. Blanks are allowed around each
    // part and after the end; the line breaks sit in an ordinary literal because a raw one would
    // keep the backslashes.
    ASSERT_EQ(readErrorOf(R"( [ "zhCN" , "p" , {"k":"v"} ]  )"
                          "\n\n",
                          &fromArray),
              "");
    // Here the order is free and the unknown member "version" is skipped.
    ASSERT_EQ(readErrorOf(R"({"locale":{"k":"v"},"version":[1,{"x":[]}],"pluginId":"p","id":"zhCN"})", &fromObject),
              "");
    EXPECT_EQ(fromArray.id, fromObject.id);
    EXPECT_EQ(fromArray.pluginId, fromObject.pluginId);
    EXPECT_EQ(fromArray.locale, fromObject.locale);
}

// The file is read in blocks; values and places run on across every block boundary unchanged.
TEST(I18nJsonReader, ReadsAFileLargerThanOneBlockWhole)
{
    // One text holds the two-character escape \n and the other the line break it stands for.
    std::string escaped;
    std::string expected;
    for (int i = 0; i < 25000; ++i) { // about 300 KB
        // From 10000 on an entry takes 13 bytes, so a block can end inside a character or between
        // the backslash and its n.
        escaped += "标签" + std::to_string(i) + "\\n";
        expected += "标签" + std::to_string(i) + "\n";
    }
    PluginLanguage read;
    ASSERT_EQ(readErrorOf(withLocale(R"({"a":")" + escaped + R"("})"), &read), "");
    EXPECT_EQ(read.locale["a"], expected);

    // Three lines, the last one far past the first block: the place counts every byte before it.
    const std::string longLine(200 * 1024, ' ');
    // The last line has 204800 blanks, which puts the fault at column 204801.
    EXPECT_EQ(readErrorOf("\n\n" + longLine + "x"), "expected value at line 3 column " + std::to_string(longLine.size() + 1));
}

TEST(I18nJsonReader, ReportsAFailedFileReadWithTheSystemTextAlone)
{
    TempDir dir;
    std::string openError;
    auto folder = LanguageFile::open(dir.str(), openError); // a folder opens, but reading it fails
    ASSERT_TRUE(folder);
    try {
        read_plugin_language(std::move(*folder));
        // Reached when no error was thrown, which would mean that the failed read passed for an
        // empty or finished file.
        FAIL() << "a folder read as a language file";
    } catch (const JsonError &error) {
        // The fault comes from the system and not from the text, so there is no line or column to
        // report.
        EXPECT_FALSE(error.hasPosition());
        EXPECT_EQ(error.text(), std::system_category().message(EISDIR));
    }
}
