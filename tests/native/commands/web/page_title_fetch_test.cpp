/*
 * Runs fetchPageTitle() against a local HTTP server that plays canned replies, then runs it once
 * more through its command. For each request the fixture's server asks reply(), which makes
 * redirect chains for "/hop/" paths and looks other paths up in the pages map. A test fills pages
 * first and then calls fetch(), which turns a thrown CommandError into an Outcome so that titles
 * and errors can be compared alike. Replies that are held open show when the client stops reading
 * early and when it runs into its time limit.
 */
#include "commands/web/page_title_fetch.h"
#include "commands/web/test_http_server.h"
#include "commands/web/web_commands.h"
#include "host/command_error.h"
#include "host/services/run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <variant>

namespace vellumine::commands::web {
namespace {

using namespace std::chrono_literals;
using test::CannedReply;
using test::httpHead;
using test::httpResponse;
using test::TestHttpServer;

// The page "<title>中文标题</title>" in GBK.
const std::string kGbkPage = "<html><head><title>\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2</title></head></html>";

// Its bytes read as UTF-8: "C4 B1" happens to spell U+0131; the rest is malformed.
const std::string kGbkReadAsUtf8 = "\uFFFD\uFFFD\uFFFD\u0131\uFFFD\uFFFD\uFFFD";

// Each character becomes its own byte followed by a zero, so '<' is 3C 00. This is right for ASCII
// only; the bytes of a longer UTF-8 sequence would each turn into a character.
std::string utf16LeWithBom(const std::string &ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// What a call answered: the text, or the error text.
struct Outcome {
    bool ok = false;
    std::string text;
};

// Catches CommandError alone; an exception of another type escapes and fails the test.
Outcome fetch(const std::string &url)
{
    try {
        return {true, fetchPageTitle(url)};
    } catch (const host::CommandError &error) {
        return {false, error.what()};
    }
}

class PageTitleFetch : public testing::Test {
protected:
    // Runs once, before the first test of the suite; the final 1 makes setenv() replace a value
    // that is already there.
    static void SetUpTestSuite()
    {
        // A proxy set in the developer's environment must not take the loopback requests.
        ::setenv("no_proxy", "127.0.0.1", 1);
    }

    // Pages by path; "/hop/N" redirects N times before it reaches "/page".
    std::map<std::string, CannedReply> pages;
    // Declared after pages, so it is destroyed first and its callback cannot reach a map that has
    // gone.
    TestHttpServer server{[this](const std::string &path) { return reply(path); }};

private:
    CannedReply reply(const std::string &path)
    {
        if (path.starts_with("/hop/")) {
            // "/hop/3" leads to "/hop/2", "/hop/1" and then "/page", which makes three redirects.
            const int left = std::stoi(path.substr(5));
            const std::string next = left > 1 ? "/hop/" + std::to_string(left - 1) : "/page";
            // The redirect has a title of its own, so reading the wrong page would show up as
            // "hop".
            return {httpResponse(302, {{"Location", next}}, "<title>hop</title>")};
        }
        const auto page = pages.find(path);
        return page != pages.end() ? page->second : CannedReply{httpResponse(404, {}, "")};
    }
};

TEST_F(PageTitleFetch, DecodesAndTrimsTheTitleOfTheFinalPage)
{
    // "NotFound" comes with ok set: a page without a usable title is an answer, not an error. The
    // 404, 500 and 302 rows carry a complete title to show that the status decides before the body
    // does. A title of blanks only is found, and trims to an empty text.
    const struct {
        const char *name;
        std::string response;
        Outcome expected;
    } cases[] = {
        {"GBK named by the charset", httpResponse(200, {{"Content-Type", "text/html; charset=gbk"}}, kGbkPage),
         {true, "中文标题"}},
        {"GBK without a charset is read as UTF-8", httpResponse(200, {{"Content-Type", "text/html"}}, kGbkPage),
         {true, kGbkReadAsUtf8}},
        {"Content-Type with a byte outside ASCII is ignored",
         httpResponse(200, {{"Content-Type", "text/html; charset=gbk; x=\xE9"}}, kGbkPage),
         {true, kGbkReadAsUtf8}},
        {"only the first Content-Type counts",
         httpResponse(200, {{"Content-Type", "text/html"}, {"Content-Type", "text/html; charset=gbk"}}, kGbkPage),
         {true, kGbkReadAsUtf8}},
        {"UTF-16LE byte-order mark beats the charset",
         httpResponse(200, {{"Content-Type", "text/html; charset=gbk"}},
                      utf16LeWithBom("<html><title>\n  Wide page \t</title>")),
         {true, "Wide page"}},
        {"unknown charset is UTF-8",
         httpResponse(200, {{"Content-Type", "text/html; charset=klingon"}}, "<title>caf\xC3\xA9</title>"),
         {true, "café"}},
        {"empty title", httpResponse(200, {}, "<title>  </title>"), {true, ""}},
        {"no title", httpResponse(200, {{"Content-Type", "image/png"}}, "\x89PNG\r\n\x1A\n"), {true, "NotFound"}},
        {"empty body", httpResponse(204, {}, ""), {true, "NotFound"}},
        {"404 with a full page", httpResponse(404, {}, "<title>Missing</title>"), {true, "NotFound"}},
        {"500 with a full page", httpResponse(500, {}, "<title>Broken</title>"), {true, "NotFound"}},
        {"redirect without a Location is final", httpResponse(302, {}, "<title>Moved</title>"), {true, "NotFound"}},
        {"body without a length, closed after the title", httpHead(200, {}) + "<title>Streamed</title>",
         {true, "Streamed"}},
    };
    for (const auto &c : cases) {
        // Each row replaces the page under the same path, so the server and its port stay the
        // same.
        pages["/page"] = {c.response};
        const Outcome outcome = fetch(server.url("/page"));
        EXPECT_EQ(outcome.ok, c.expected.ok) << c.name << ": " << outcome.text;
        EXPECT_EQ(outcome.text, c.expected.text) << c.name;
    }
}

TEST_F(PageTitleFetch, SendsAGetWithTheFixedUserAgent)
{
    pages["/page"] = {httpResponse(200, {}, "<title>t</title>")};
    ASSERT_EQ(fetch(server.url("/page")).text, "t");
    const auto requests = server.requests();
    // Guards the indexing below, and shows that one call sends one request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("GET /page HTTP/1.1\r\n")) << requests[0];
    // The line breaks on both sides pin the whole header line; a longer value that merely contains
    // this text would not match.
    EXPECT_NE(requests[0].find("\r\nUser-Agent: Vellumine/0.3.0\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("\r\nAccept: */*\r\n"), std::string::npos) << requests[0];
}

TEST_F(PageTitleFetch, FollowsAtMostTenRedirects)
{
    pages["/page"] = {httpResponse(200, {}, "<title>Arrived</title>")};
    // Exactly ten redirects precede the page, the most that are allowed; "/hop/11" needs one more
    // and must fail, even though a page waits at its end.
    const Outcome ten = fetch(server.url("/hop/10"));
    EXPECT_TRUE(ten.ok) << ten.text;
    EXPECT_EQ(ten.text, "Arrived");

    const Outcome eleven = fetch(server.url("/hop/11"));
    EXPECT_FALSE(eleven.ok);
    EXPECT_NE(eleven.text.find("redirects"), std::string::npos) << eleven.text;
}

TEST_F(PageTitleFetch, RefusesARedirectToAnotherScheme)
{
    // Host and port are still the test server's, so only the scheme can be the reason for the
    // refusal.
    pages["/page"] = {httpResponse(301, {{"Location", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/"}},
                                   "<title>Moved</title>")};
    const Outcome outcome = fetch(server.url("/page"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.text.find("ftp"), std::string::npos) << outcome.text;
    // Just the first request arrived, so the redirect was not followed.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Each of these would run into the time limit if the body were read on: a status outside 2xx stops
// at the head, a closed title stops the reading.
TEST_F(PageTitleFetch, StopsReadingOnceTheAnswerIsKnown)
{
    // The 60 s outlast the client's time limit, which the 30 s reply of the timeout test also
    // exceeds.
    pages["/missing"] = {httpHead(404, {}), 60s};
    pages["/missing-partial"] = {httpHead(410, {}) + "<html>", 60s};
    pages["/titled"] = {httpHead(200, {{"Content-Type", "text/html; charset=utf-8"}}) + "<title> Early </title>", 60s};
    EXPECT_EQ(fetch(server.url("/missing")).text, "NotFound");
    EXPECT_EQ(fetch(server.url("/missing-partial")).text, "NotFound");
    const Outcome titled = fetch(server.url("/titled"));
    EXPECT_TRUE(titled.ok) << titled.text;
    EXPECT_EQ(titled.text, "Early");
}

TEST_F(PageTitleFetch, GivesUpOnATitleThatHasNotClosedWithinTheCap)
{
    const std::string title = "<title>a</title>"; // 16 bytes
    const auto filler = [](std::size_t size) { return std::string(size, 'x'); };
    // The cap is inclusive. With kTitleBodyCap - 16 bytes of filler, the 16 bytes of the title end
    // exactly on the cap; with one more byte of filler the final '>' falls outside and the title
    // counts as unclosed. In the last row the body is larger than the cap, which does no harm once
    // the title has closed.
    const struct {
        const char *name;
        std::string body;
        const char *expected;
    } cases[] = {
        {"closes on the last byte of the cap", filler(kTitleBodyCap - 16) + title + filler(1000), "a"},
        {"closes one byte past the cap", filler(kTitleBodyCap - 15) + title, "NotFound"},
        {"starts after the cap", filler(kTitleBodyCap) + title, "NotFound"},
        {"closes early in a large body", title + filler(2 * kTitleBodyCap), "a"},
    };
    for (const auto &c : cases) {
        pages["/page"] = {httpResponse(200, {}, c.body)};
        const Outcome outcome = fetch(server.url("/page"));
        // Reaching the cap is an ordinary answer, not an error.
        EXPECT_TRUE(outcome.ok) << c.name << ": " << outcome.text;
        EXPECT_EQ(outcome.text, c.expected) << c.name;
    }
}

TEST_F(PageTitleFetch, AnswersTheClientsErrorForABadLink)
{
    // A port nobody listens on: the server's, once it is gone.
    int closedPort = 0;
    {
        TestHttpServer gone([](const std::string &) { return CannedReply{}; });
        closedPort = gone.port();
    }
    // The rows cover a missing scheme, a missing host, schemes other than HTTP, a blank inside the
    // host and a refused connection. The ftp link points at the running server on purpose, so that
    // a request sent in spite of the scheme would be recorded there.
    const std::string cases[] = {
        "example.com/page",
        "http://",
        "file:///etc/passwd",
        "mailto:someone@example.com",
        "http://exa mple.com/",
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/",
        "http://127.0.0.1:" + std::to_string(closedPort) + "/",
    };
    for (const auto &url : cases) {
        const Outcome outcome = fetch(url);
        EXPECT_FALSE(outcome.ok) << url;
        // The wording is left open; it only has to say something.
        EXPECT_FALSE(outcome.text.empty()) << url;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PageTitleFetch, ReadsALinkCopiedWithSurroundingWhiteSpace)
{
    pages["/page"] = {httpResponse(200, {}, "<title>t</title>")};
    // The blanks in front and the line break behind must not become part of the address.
    EXPECT_EQ(fetch("  " + server.url("/page") + "\r\n").text, "t");
}

// The one slow case: the head comes at once, the body never finishes.
TEST_F(PageTitleFetch, TimesOutOnABodyHeldOpenBeforeItsTitle)
{
    // No title ever closes here, so unlike the early-stop cases the client cannot finish before
    // its time runs out.
    pages["/page"] = {httpHead(200, {{"Content-Type", "text/html"}}) + "<html><head>", 30s};
    const Outcome outcome = fetch(server.url("/page"));
    EXPECT_FALSE(outcome.ok) << outcome.text;
    EXPECT_NE(outcome.text.find("timed out"), std::string::npos) << outcome.text;
}

TEST(WebCommands, FetchPageTitleTakesUrlAsAStringOnTheWorkerPool)
{
    host::CommandTable table;
    registerWebCommands(table);
    const host::Command *command = table.find("fetch_page_title");
    // The next line reads through this pointer, so a missing command has to end the test here.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->runOn, host::RunOn::Task);

    // An explicit null is reported as a wrong type, not as a missing key. The texts are compared
    // in full, so any change of wording breaks this test.
    const struct {
        nlohmann::json args;
        const char *error;
    } cases[] = {
        {nlohmann::json::object(),
         "invalid args `url` for command `fetch_page_title`: command fetch_page_title missing required key url"},
        {{{"url", 5}},
         "invalid args `url` for command `fetch_page_title`: invalid type: integer `5`, expected a string"},
        {{{"url", nullptr}}, "invalid args `url` for command `fetch_page_title`: invalid type: null, expected a string"},
    };
    for (const auto &c : cases) {
        const auto answer = test::runCommand(table, "fetch_page_title", c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, c.error);
    }
}

// Stands outside the fixture and may run without its SetUpTestSuite(), so it sets no_proxy itself.
TEST(WebCommands, FetchPageTitleAnswersTheTitleAsAString)
{
    ::setenv("no_proxy", "127.0.0.1", 1);
    TestHttpServer server([](const std::string &) { return CannedReply{httpResponse(200, {}, "<title>t</title>")}; });
    host::CommandTable table;
    registerWebCommands(table);
    // The extra "app" argument has to be ignored, not refused.
    const auto answer = test::runCommand(table, "fetch_page_title", {{"url", server.url("/")}, {"app", 1}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, "t");
}

} // namespace
} // namespace vellumine::commands::web
