/*
 * Pins the contents of the scope tables and the way the scope of one call is joined from them.
 * Numbered command scopes open either every path or the fetch origins, while global scopes belong
 * to a plugin name. scopeForCall() puts the entries of the numbered scopes first and the plugin's
 * global entries after them. Order and repetition count in these comparisons, so rearranging a
 * table makes them fail.
 */
#include "config/fetch_origins.h"
#include "host/scope/call_scope.h"
#include "host/scope/scope_tables.h"

#include <gtest/gtest.h>

using namespace vellumine::host::scope;
using nlohmann::json;

namespace {

// Copies the origins into strings, in their configured order, so that they compare directly with
// the result of patternTexts().
std::vector<std::string> fetchOrigins()
{
    return {vellumine::config::kFetchOrigins.begin(), vellumine::config::kFetchOrigins.end()};
}

} // namespace

TEST(ScopeTables, CommandScopesAreNumberedOneToTen)
{
    std::vector<std::uint64_t> numbers;
    for (const auto &[number, record] : commandScopes()) {
        numbers.push_back(number);
        EXPECT_TRUE(record.deny.empty()) << number;
    }
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // A number outside the range yields a null pointer, not an empty record, so callers must test
    // the result before using it.
    EXPECT_EQ(commandScope(0), nullptr);
    EXPECT_EQ(commandScope(11), nullptr);

    for (std::uint64_t number = 1; number <= 5; ++number)
        EXPECT_EQ(commandScope(number)->allow, std::vector<json>{json({{"path", "**/*"}})}) << number;
    for (std::uint64_t number = 6; number <= 10; ++number)
        EXPECT_EQ(patternTexts(commandScope(number)->allow, "url"), fetchOrigins()) << number;
}

TEST(ScopeTables, OriginsAreBareHttpsOrigins)
{
    for (const auto origin : vellumine::config::kFetchOrigins) {
        ASSERT_TRUE(origin.starts_with("https://")) << origin;
        const auto host = origin.substr(8);
        // After the scheme, a slash would begin a path and a colon a port; an entry may hold
        // neither.
        EXPECT_EQ(host.find_first_of("/:"), std::string_view::npos) << origin;
        EXPECT_FALSE(host.empty());
    }
}

TEST(ScopeTables, GlobalScopesHoldFsAndOpenerOnly)
{
    std::vector<std::string> plugins;
    for (const auto &[plugin, record] : globalScopes()) {
        plugins.push_back(plugin);
        EXPECT_TRUE(record.deny.empty()) << plugin;
    }
    EXPECT_EQ(plugins, (std::vector<std::string>{"fs", "opener"}));

    // Six of the patterns stand in the table twice, and the repeats are kept, which makes fifteen
    // entries in all.
    EXPECT_EQ(patternTexts(globalScope("fs").allow, "path"),
              (std::vector<std::string>{"$APPCONFIG", "$APPCONFIG/*", "$APPCONFIG", "$APPCONFIG/*", "$APPDATA",
                                        "$APPDATA/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*",
                                        "$APPLOCALDATA", "$APPLOCALDATA/*", "$RESOURCE", "$RESOURCE/**", "**/*"}));
    EXPECT_EQ(patternTexts(globalScope("opener").allow, "url"),
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    // A plugin without a global scope gets an empty record, not an error.
    EXPECT_TRUE(globalScope("http").allow.empty());
    EXPECT_TRUE(globalScope("sql").allow.empty());
}

TEST(ScopeTables, CallScopeIsCommandScopesThenGlobalScope)
{
    struct Case {
        const char *name;
        std::vector<std::uint64_t> numbers;
        const char *plugin;
        std::size_t allowCount;
        std::string first;
        std::string last;
    };
    // With number 2, "fs" gets one command entry and then its fifteen global ones, sixteen in all.
    // Numbers 0 and 11 name no scope and add nothing, which leaves fifteen.
    const Case cases[] = {
        {"fs entry without a number", {}, "fs", 15, "$APPCONFIG", "**/*"},
        {"fs entry with its number", {2}, "fs", 16, "**/*", "**/*"},
        {"numbers that name nothing", {0, 11}, "fs", 15, "$APPCONFIG", "**/*"},
        {"fetch", {6}, "http", 5, "https://dl.vellumine.invalid", "https://raw.vellumine.invalid"},
        {"fetch without a number", {}, "http", 0, "", ""},
        {"opener", {}, "opener", 4, "mailto:*", "https://*"},
    };
    for (const auto &c : cases) {
        const auto scope = scopeForCall(c.numbers, c.plugin);
        EXPECT_TRUE(scope.deny.empty()) << c.name;
        ASSERT_EQ(scope.allow.size(), c.allowCount) << c.name;
        // front() and back() below need at least one entry.
        if (c.allowCount == 0)
            continue;
        const auto key = std::string(c.plugin) == "fs" ? "path" : "url";
        const auto texts = patternTexts(scope.allow, key);
        EXPECT_EQ(texts.front(), c.first) << c.name;
        EXPECT_EQ(texts.back(), c.last) << c.name;
    }
}
