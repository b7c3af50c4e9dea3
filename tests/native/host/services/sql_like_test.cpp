#include "host/services/sql_like.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace vellumine;

// Two connections in memory: one with SQLite's own LIKE, one with the stoppable one.
class StoppableLike : public ::testing::Test {
protected:
    StoppableLike()
    {
        sqlite3_open(":memory:", &builtIn);
        sqlite3_open(":memory:", &stoppable);
        host::installStoppableLike(stoppable, [this] { return stop.load(); });
    }
    ~StoppableLike() override
    {
        sqlite3_close(builtIn);
        sqlite3_close(stoppable);
    }

    // The first column of STATEMENT's first row, or its error: "null", a number or "error: ...".
    // It is finalized.
    static std::string answerOf(sqlite3 *db, sqlite3_stmt *statement)
    {
        std::string answer;
        if (sqlite3_step(statement) == SQLITE_ROW)
            answer = sqlite3_column_type(statement, 0) == SQLITE_NULL ? "null" : std::to_string(sqlite3_column_int(statement, 0));
        else
            answer = std::string("error: ") + sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        return answer;
    }

    static std::string answerOf(sqlite3 *db, const char *query)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
        return answerOf(db, statement);
    }

    // The value of `like(PATTERN, TEXT[, ESCAPE])`, or its error.
    static std::string likeOn(sqlite3 *db, const std::string &pattern, const std::string &text, const std::string *escape)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, escape ? "SELECT ?2 LIKE ?1 ESCAPE ?3" : "SELECT ?2 LIKE ?1", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
        if (escape)
            sqlite3_bind_text(statement, 3, escape->data(), int(escape->size()), SQLITE_TRANSIENT);
        return answerOf(db, statement);
    }

    void expectSame(const std::string &pattern, const std::string &text, const std::string *escape = nullptr)
    {
        EXPECT_EQ(likeOn(stoppable, pattern, text, escape), likeOn(builtIn, pattern, text, escape))
            << "pattern \"" << pattern << "\" text \"" << text << "\" escape " << (escape ? "\"" + *escape + "\"" : "none");
    }

    sqlite3 *builtIn = nullptr;
    sqlite3 *stoppable = nullptr;
    std::atomic_bool stop = false;
};

TEST_F(StoppableLike, AnswersAsSqliteDoes)
{
    const std::string backslash = "\\", percent = "%", underscore = "_", empty, two = "ab", chinese = "中";
    struct Case {
        const char *pattern;
        const char *text;
        const std::string *escape;
    };
    const Case cases[] = {
        {"%error%", "An Error occurred", nullptr},
        {"%ERROR%", "an error", nullptr},
        {"%é%", "CAFÉ", nullptr}, // letters beyond ASCII keep their case
        {"%é%", "café", nullptr},
        {"a_c", "abc", nullptr},
        {"a_c", "a中c", nullptr},
        {"a_c", "ac", nullptr},
        {"%", "", nullptr},
        {"", "", nullptr},
        {"", "x", nullptr},
        {"%_", "", nullptr},
        {"%%_%", "x", nullptr},
        {"%50\\%%", "50% off", &backslash},
        {"%50\\%%", "500 off", &backslash},
        {"%a\\_b%", "a_b", &backslash},
        {"%a\\_b%", "axb", &backslash},
        {"ab\\", "ab", &backslash},
        {"%\\", "x", &backslash},
        {"%%%", "%", &percent},
        {"a%", "a%", &percent},
        {"a_b", "a_b", &underscore},
        {"a__b", "a_b", &underscore},
        {"%x%", "x", &empty},
        {"%x%", "x", &two},
        {"%中%", "中文", &chinese},
        {"%文中%", "中文中文", &chinese},
        {"%中文%", "中文 ✓", nullptr},
        {"%🚀%", "go 🚀", nullptr},
        {"%-----x%", "----------", nullptr},
        {"_%_%_", "ab", nullptr},
        {"%b%c", "abxc", nullptr},
    };
    for (const Case &c : cases)
        expectSame(c.pattern, c.text, c.escape);
    // A text ends at its first NUL, as SQLite reads it.
    expectSame("%after%", std::string("before\0after", 12));
    expectSame(std::string("%\0x", 3), "anything");
    // Malformed UTF-8 reads as SQLite reads it.
    for (const char *bytes : {"\x80", "\xc3", "\xc3\x28", "\xe2\x82", "\xed\xa0\x80", "\xef\xbf\xbe", "\xf8\x88\x80\x80\x80", "\xff", "\xc0\x80"})
        for (const std::string &pattern : {std::string("%") + bytes + "%", std::string(bytes), std::string("_") + bytes, std::string("%") + bytes})
            for (const std::string &text : {std::string("a") + bytes + "b", std::string(bytes), std::string("\xef\xbf\xbd")})
                expectSame(pattern, text);
}

TEST_F(StoppableLike, AnswersAsSqliteDoesOnRandomTexts)
{
    // Few letters, wildcards and escapes, so that matches and near misses are common.
    const std::string pieces[] = {"a", "A", "b", "%", "_", "\\", "é", "É", "中", "\x80", "\xc3", "\0", "-"};
    std::mt19937 random(7);
    auto make = [&](std::size_t most) {
        std::string text;
        const std::size_t length = random() % (most + 1);
        for (std::size_t i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        return text;
    };
    // Escapes of one character of one and of several bytes, malformed ones, and ones SQLite refuses.
    const std::string escapes[] = {"\\", "a", "A", "%", "_", "é", "中", "\xc3", "\x80", "\xc0\x80", "", "ab"};
    for (int round = 0; round < 20000; ++round) {
        const std::string pattern = make(6);
        const std::string text = make(10);
        const std::string *escape = round % 3 == 0 ? nullptr : &escapes[random() % std::size(escapes)];
        expectSame(pattern, text, escape);
        if (HasFailure())
            return;
    }
}

TEST_F(StoppableLike, KeepsSqlitesLimitsNullsAndBlobs)
{
    const std::string tooLong(50001, 'a');
    EXPECT_EQ(likeOn(stoppable, tooLong, "a", nullptr), "error: LIKE or GLOB pattern too complex");
    EXPECT_EQ(likeOn(stoppable, std::string(50000, '%'), "a", nullptr), "1");
    // Where SQLite was built so, a blob matches no pattern and no pattern that is a blob matches,
    // before the pattern or the escape is looked at.
    const char *queries[] = {
        "SELECT NULL LIKE 'a'", "SELECT 'a' LIKE NULL", "SELECT 'a' LIKE 'a' ESCAPE NULL", "SELECT like('1', 1)",
        "SELECT 1.5 LIKE '1.5'", "SELECT x'61' LIKE 'a'", "SELECT 'a' LIKE x'61'", "SELECT x'61' LIKE x'25'",
        "SELECT x'61' LIKE 'a' ESCAPE ''", "SELECT 'a' LIKE x'61' ESCAPE 'ab'", "SELECT 'a%' LIKE 'a\\%' ESCAPE x'5c'",
        "SELECT NULL LIKE x'61'", "SELECT like(zeroblob(60000), 'a')", "SELECT CAST(x'6100' AS TEXT) LIKE 'a'",
    };
    for (const char *query : queries)
        EXPECT_EQ(answerOf(stoppable, query), answerOf(builtIn, query)) << query;
}

// A near miss against a long run of one character takes SQLite seconds for one value; the
// stoppable test gives up as soon as it is told to, and its statement fails as interrupted.
TEST_F(StoppableLike, StopsInsideOneLongValue)
{
    std::string pattern = "%" + std::string(400, '-') + "x%";
    std::string text(20'000'000, '-');
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(stoppable, "SELECT ?2 LIKE ?1", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, pattern.data(), int(pattern.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, text.data(), int(text.size()), SQLITE_STATIC);
    int rc = SQLITE_OK;
    std::thread running([&] { rc = sqlite3_step(statement); });
    stop = true;
    running.join();
    EXPECT_EQ(rc, SQLITE_INTERRUPT);
    EXPECT_STREQ(sqlite3_errmsg(stoppable), "interrupted");
    sqlite3_finalize(statement);
}

} // namespace
