/*
 * Checks how JSON text becomes a LanguageConfig and how records are written back. Input runs
 * through TextByteSource and JsonReader into LanguageConfig::deserialize, and a failure arrives as
 * a JsonError whose message is compared word for word. A record may be an object or an array with
 * its values in member order, and both forms must give equal results. Output is compared as exact
 * text because member order and escaping are part of what is checked.
 */
#include "i18n_fixture.h"

#include "i18n/byte_source.h"
#include "i18n/json_error.h"
#include "i18n/language_config.h"
#include "i18n/locale_list.h"
#include "i18n/tray.h"

#include <gtest/gtest.h>

using namespace vellumine::i18n;
using i18n_test::languageText;
using i18n_test::PagesText;

namespace {

// Reads one record and then requires the end of the text; only whitespace may follow. Without
// expectEnd, text left over after a complete record would go unnoticed. A JsonError passes through
// to the caller.
LanguageConfig readLanguage(const std::string &text)
{
    TextByteSource source(text);
    JsonReader reader(source);
    LanguageConfig config = LanguageConfig::deserialize(reader);
    reader.expectEnd();
    return config;
}

// The message of the error that reading TEXT gives, without its place; "" when it reads.
std::string messageOf(const std::string &text)
{
    try {
        readLanguage(text);
        return "";
    } catch (const JsonError &error) {
        return error.message();
    }
}

// The labels in member order: settings, checkUpdate, about, restart, exit, clipboardMonitor.
const std::string kTrayArray = R"(["S","C","A","R","E","M"])";

} // namespace

// Missing fields are reported in member order, so a record without name and uiLocale complains
// about name. A repeated key is refused at once, even with the same value, and a first value of
// null counts as present. Unknown keys are skipped, yet their values must still be well formed, as
// the row with "[1,}" shows.
TEST(I18nRecords, RefusesLanguagesOfTheWrongShape)
{
    // An array of pages needs 13 elements, twelve sections and the tray; this one lacks the tray.
    const std::string twelveSections = R"([{},{},{},{},{},{},{},{},{},{},{},{}])";
    const struct {
        const char *name;
        std::string text;
        std::string message;
    } cases[] = {
        {"empty object", "{}", "missing field `id`"},
        {"no uiLocale", R"({"id":"x","name":"X","pages":)" + PagesText().text() + "}", "missing field `uiLocale`"},
        {"no name and no uiLocale", R"({"id":"x","pages":)" + PagesText().text() + "}", "missing field `name`"},
        {"uiLocale in the wrong case",
         R"({"id":"x","name":"X","uilocale":"x","pages":)" + PagesText().text() + "}", "missing field `uiLocale`"},
        {"repeated id with the same value", R"({"id":"x","id":"x"})", "duplicate field `id`"},
        {"short array form", R"(["x","X","x"])", "invalid length 3, expected struct LanguageConfig with 4 elements"},
        {"record given a number", "1.5", "invalid type: floating point `1.5`, expected struct LanguageConfig"},
        {"empty pages", languageText("x", "X", "{}"), "missing field `settings`"},
        {"pages without tray", languageText("x", "X", PagesText().remove("tray").text()), "missing field `tray`"},
        {"pages without about and tray", languageText("x", "X", PagesText().remove("about").remove("tray").text()),
         "missing field `about`"},
        {"section key in the wrong case",
         languageText("x", "X", PagesText().remove("settings").append("Settings", "{}").text()),
         "missing field `settings`"},
        {"settings twice, the first null",
         languageText("x", "X", PagesText().set("settings", "null").append("settings", "{}").text()),
         "duplicate field `settings`"},
        {"pages given a text", languageText("x", "X", R"("pages")"), "invalid type: string \"pages\", expected struct Pages"},
        {"pages as an array of twelve", languageText("x", "X", twelveSections),
         "invalid length 12, expected struct Pages with 13 elements"},
        {"pages as an array of fourteen",
         languageText("x", "X", R"([{},{},{},{},{},{},{},{},{},{},{},{},)" + kTrayArray + ",{}]"), "trailing characters"},
        {"tray null", languageText("x", "X", PagesText().set("tray", "null").text()),
         "invalid type: null, expected struct Tray"},
        {"tray label a number", languageText("x", "X", PagesText().set("tray", R"({"settings":5})").text()),
         "invalid type: integer `5`, expected a string"},
        {"tray without exit",
         languageText("x", "X",
                      PagesText()
                          .set("tray", R"({"settings":"S","checkUpdate":"C","about":"A","restart":"R","clipboardMonitor":"M"})")
                          .text()),
         "missing field `exit`"},
        {"tray as an array of two", languageText("x", "X", PagesText().set("tray", R"(["S","C"])").text()),
         "invalid length 2, expected struct Tray with 6 elements"},
        {"tray as an array of seven",
         languageText("x", "X", PagesText().set("tray", R"(["S","C","A","R","E","M","X"])").text()),
         "trailing characters"},
        {"malformed value of a skipped key", languageText("x", "X", PagesText().append("extra", "[1,}").text()),
         "expected value"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(messageOf(testCase.text), testCase.message) << testCase.name;
}

// The same language is written as an object and as an array, and the two must read as equal
// records.
TEST(I18nRecords, ReadsEveryFormOfAGoodLanguageAlike)
{
    // Twelve sections in member order, beginning with settings, themeEditor, list, itemEditor and
    // itemSearch and ending with plugins. They mix object, null, text, number and array because a
    // section may be any JSON value; only the tray has a fixed shape.
    const std::string sections = R"({"title":"Settings"},null,"text",5,[1,2],{},{},{},{},{},{},{"p":{}})";
    const std::string pagesArray = "[" + sections + "," + kTrayArray + "]";
    // Sets by name the values the array gives by position. Its tray keys are shuffled and an
    // unknown nested key is appended, neither of which may change the result.
    const std::string pagesObject = PagesText()
                                        .set("settings", R"({"title":"Settings"})")
                                        .set("themeEditor", "null")
                                        .set("list", R"("text")")
                                        .set("itemEditor", "5")
                                        .set("itemSearch", "[1,2]")
                                        .set("plugins", R"({"p":{}})")
                                        .set("tray", R"({"exit":"E","clipboardMonitor":"M","settings":"S","checkUpdate":"C","about":"A","restart":"R"})")
                                        .append("version", R"({"deep":[[{"x":[]}]]})")
                                        .text();

    // The keys stand in reverse order with an unknown one among them, and whitespace follows the
    // record.
    const LanguageConfig fromObject =
        readLanguage(R"({"pages":)" + pagesObject + R"(,"comment":"skipped","uiLocale":"enUS","name":"English","id":"enUS"})"
                     "\n \r\n");
    // The array form relies on position alone: id, name, uiLocale, pages.
    const LanguageConfig fromArray = readLanguage(R"(["enUS","English","enUS",)" + pagesArray + "]");
    EXPECT_EQ(fromObject, fromArray);
    EXPECT_EQ(fromObject.pages.themeEditor, nullptr);
    EXPECT_EQ(fromObject.pages.list, "text");
    EXPECT_EQ(fromObject.pages.tray, (Tray{"S", "C", "A", "R", "E", "M"}));
    EXPECT_EQ(messageOf(languageText("x", "", PagesText().set("tray", R"(["","","","","",""])").text())), "");
}

TEST(I18nRecords, WritesCompactJsonInMemberOrder)
{
    LanguageConfig config = readLanguage(languageText("zhCN", "中文", PagesText().text(), "zhCN"));
    config.name = "a\"b\\c\td\ne\x01 中";
    // Keys inside a free-form section are written in byte order at every depth, so B, a, ab, b
    // here, while the members of the records keep their declared order.
    config.pages.list = nlohmann::json::parse(R"({"b":1,"a":{"y":[true,null],"x":"é"},"B":2,"ab":3})");
    config.pages.tray = Tray{"设置", "检查更新", "关于", "重启", "退出", "剪贴板监听"};

    std::string text;
    config.serialize(text);
    EXPECT_EQ(text, R"({"id":"zhCN","name":"a\"b\\c\td\ne\u0001 中","uiLocale":"zhCN","pages":{"settings":{},)"
                    R"("themeEditor":{},"list":{"B":2,"a":{"x":"é","y":[true,null]},"ab":3,"b":1},"itemEditor":{},)"
                    R"("itemSearch":{},"tags":{},"about":{},"updater":{},"preview":{},"pluginStore":{},"pluginView":{},)"
                    R"("plugins":{},"tray":{"settings":"设置","checkUpdate":"检查更新","about":"关于","restart":"重启",)"
                    R"("exit":"退出","clipboardMonitor":"剪贴板监听"}}})");
    EXPECT_EQ(readLanguage(text), config); // written text reads back as the same record
}

// Entries are written in the order given, without sorting: zhCN stays ahead of enUS.
TEST(I18nRecords, WritesTheLocaleList)
{
    std::string empty;
    // An empty list must still give a valid JSON array.
    serialize_locale_list({}, empty);
    EXPECT_EQ(empty, "[]");

    std::string two;
    serialize_locale_list({{"zhCN", "简体中文"}, {"enUS", "Eng\"lish"}}, two);
    EXPECT_EQ(two, R"([{"id":"zhCN","name":"简体中文"},{"id":"enUS","name":"Eng\"lish"}])");
}

TEST(I18nRecords, ReadsTheBuiltInTrayLabels)
{
    // Pins the length of the built-in text, so an edit that leaves the labels equal, such as added
    // whitespace, is noticed too.
    EXPECT_EQ(kBuiltInTrayLabels.size(), 260u);
    EXPECT_EQ(parse_tray_labels(kBuiltInTrayLabels), (Tray{"设置", "检查更新", "关于", "重启", "退出", "剪贴板监听"}));
    // The comma after the complete record proves that the parser checks for the end of its input.
    EXPECT_THROW(parse_tray_labels(std::string(kBuiltInTrayLabels) + ","), JsonError);
}
