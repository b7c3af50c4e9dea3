/*
 * Checks which URLs the fetch scopes and the opener scope admit and how they word a refusal. Fetch
 * patterns are matched against the parts of a URL, so a host in capitals or a spelled-out default
 * port still fits, while opener patterns are fixed text with an optional star at the end. In both,
 * admits() answers with a bool and check() throws a CommandError, whose text errorOf() makes
 * comparable.
 */
#include "host/command_error.h"
#include "host/scope/opener_scope.h"
#include "host/scope/url_pattern.h"

#include <gtest/gtest.h>

using namespace vellumine::host;
using namespace vellumine::host::scope;

namespace {

// An address whose path is itself a URL. The host ends at the first slash after the scheme, so
// dl.vellumine.invalid alone decides whether it is admitted.
const std::string kCatalogue =
    "https://dl.vellumine.invalid/https://raw.vellumine.invalid/marn/Vellumine/main/plugins-list.json";

// Answers the text of the CommandError, or an empty string when the check passes. An exception of
// another type is not caught here.
std::string errorOf(auto &&check)
{
    try {
        check();
    } catch (const CommandError &error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(FetchScope, AdmitsEveryUrlOnTheFiveOriginsOnly)
{
    struct Case {
        std::string url;
        bool admitted;
    };
    const Case cases[] = {
        {kCatalogue, true},
        {"https://mirror1.vellumine.invalid/plugins/a.zip", true},
        {"https://mirror2.vellumine.invalid", true},
        {"https://code.vellumine.invalid/marn/Vellumine/releases?page=2#top", true},
        {"https://raw.vellumine.invalid/a/b", true},
        {"https://DL.Vellumine.INVALID/x", true},
        {"https://dl.vellumine.invalid:443/x", true},
        {"https://user@dl.vellumine.invalid/x", true},
        // Scheme and host as written, default port only.
        {"http://dl.vellumine.invalid/https://raw.vellumine.invalid/plugins-list.json", false},
        {"wss://dl.vellumine.invalid/", false},
        {"https://dl.vellumine.invalid:8443/x", false},
        {"https://evil.example/https://dl.vellumine.invalid/", false},
        {"https://dl.vellumine.invalid.evil.example/", false},
        {"https://evil.vellumine.invalid/", false},
        {"https://dl.vellumine.invalid@evil.example/", false},
        // Texts that parsers read differently are refused.
        {"https://dl.vellumine.invalid\\@evil.example/", false},
        {"https://dl.vellumine.invalid /", false},
        {"//dl.vellumine.invalid/x", false},
        {"dl.vellumine.invalid/x", false},
        {"", false},
    };
    // The five scopes list the same origins, so each number must give the same answers.
    for (std::uint64_t number = 6; number <= 10; ++number) {
        const auto scope = UrlScope::forCall(std::vector<std::uint64_t>{number});
        for (const auto &c : cases)
            EXPECT_EQ(scope.admits(c.url), c.admitted) << "scope " << number << ": " << c.url;
    }
}

TEST(FetchScope, RefusalNamesTheUrl)
{
    const auto scope = UrlScope::forCall(std::vector<std::uint64_t>{6});
    EXPECT_EQ(errorOf([&] { scope.check(kCatalogue); }), "");

    // Cuts off the five letters of "https" and keeps the rest from the colon on, so that only the
    // scheme differs from the admitted address.
    const std::string insecure = "http" + kCatalogue.substr(5);
    EXPECT_EQ(errorOf([&] { scope.check(insecure); }), "url not allowed on the configured scope: " + insecure);
    EXPECT_EQ(errorOf([&] { scope.check("https://example.com/"); }),
              "url not allowed on the configured scope: https://example.com/");
    // Without a scope number nothing may be fetched: the HTTP plugin has no global scope.
    EXPECT_FALSE(UrlScope::forCall({}).admits(kCatalogue));
}

TEST(FetchScope, PatternsWithPortPathAndDeny)
{
    struct Case {
        const char *pattern;
        const char *url;
        bool matches;
    };
    const Case cases[] = {
        {"https://example.com/api/*", "https://example.com/api/v1/items", true},
        {"https://example.com/api/*", "https://example.com/other", false},
        {"http://localhost:8080", "http://localhost:8080/x", true},
        {"http://localhost:8080", "http://localhost/x", false},
        {"https://*.example.com", "https://cdn.example.com/a", true},
        {"https://*.example.com", "https://example.org/a", false},
        {"not a pattern", "https://example.com/", false},
        {"https://example.com:99999", "https://example.com:99999/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlPattern(c.pattern).matches(c.url), c.matches) << c.pattern << " on " << c.url;

    // The allow pattern has no path and so covers "/private/key" too; the deny pattern also
    // matches it, and deny wins.
    const UrlScope scope(ScopeRecord{{nlohmann::json{{"url", "https://example.com"}}},
                                     {nlohmann::json{{"url", "https://example.com/private/*"}}}});
    EXPECT_TRUE(scope.admits("https://example.com/public"));
    EXPECT_FALSE(scope.admits("https://example.com/private/key"));
}

TEST(OpenerScope, AdmitsMailTelephoneAndWebAddresses)
{
    struct Case {
        const char *url;
        bool admitted;
    };
    // The text before a star must be present in full: "mailto" lacks the colon of "mailto:*" and
    // is refused.
    const Case cases[] = {
        {"mailto:someone@example.com", true},
        {"tel:+49301234567", true},
        {"http://example.com", true},
        {"https://example.com/a?b#c", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"mailto", false},
        {"", false},
    };
    // No scope numbers are passed, so what is admitted here comes from the opener's global scope.
    const auto scope = OpenerScope::forCall({});
    for (const auto &c : cases)
        EXPECT_EQ(scope.admits(c.url), c.admitted) << c.url;

    EXPECT_EQ(errorOf([&] { scope.check("file:///etc/passwd"); }), "Not allowed to open url file:///etc/passwd");
}

TEST(OpenerScope, TrailingStarStandsForAnyRest)
{
    EXPECT_TRUE(openerPatternMatches("https://*", "https://"));
    EXPECT_TRUE(openerPatternMatches("https://example.com/*", "https://example.com/a/b"));
    // The slash before the star is part of the fixed text. It keeps the pattern from running on
    // into a longer host, since "example.com.evil" has a dot in that place.
    EXPECT_FALSE(openerPatternMatches("https://example.com/*", "https://example.com.evil/"));
    EXPECT_TRUE(openerPatternMatches("tel:110", "tel:110"));
    EXPECT_FALSE(openerPatternMatches("tel:110", "tel:1100"));
}
