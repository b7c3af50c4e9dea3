#include "host/services/sql_like.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vellumine::host {

namespace {

// SQLite's rules, step for step: a text ends at its first NUL, letters fold in ASCII only, a
// malformed UTF-8 sequence reads as the character its bits make (U+FFFD where that is no
// character), and "%" tries each place where the character after it occurs.

enum Outcome { kMatch, kNoMatch, kNoWildcardMatch, kStopped };

constexpr std::uint32_t kMatchAll = '%';
constexpr std::uint32_t kMatchOne = '_';
// How many places a "%" tries between two looks at whether the statement is to stop.
constexpr unsigned kPlacesBetweenLooks = 256;

// The bits a lead byte from 0xc0 on carries.
constexpr unsigned char kLeadBits[64] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

std::uint32_t readSequence(const unsigned char *&text)
{
    std::uint32_t c = *text++;
    if (c >= 0xc0) {
        c = kLeadBits[c - 0xc0];
        while ((*text & 0xc0) == 0x80)
            c = (c << 6) + (0x3f & *text++);
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
    }
    return c;
}

std::uint32_t readChar(const unsigned char *&text)
{
    return *text < 0x80 ? *text++ : readSequence(text);
}

constexpr std::uint32_t lowerAscii(std::uint32_t c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

constexpr std::uint32_t upperAscii(std::uint32_t c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

struct Wildcards {
    std::uint32_t all = kMatchAll; // 0 when the escape character is "%"
    std::uint32_t one = kMatchOne; // 0 when it is "_"
    std::uint32_t escape = 0;      // 0 without ESCAPE
};

class Matcher {
public:
    Matcher(const Wildcards &wildcards, const std::function<bool()> &stopped) : wild_(wildcards), stopped_(stopped) {}

    Outcome compare(const unsigned char *pattern, const unsigned char *text);

private:
    bool mustStop()
    {
        if (--untilLook_ > 0)
            return false;
        untilLook_ = kPlacesBetweenLooks;
        return stopped_ && stopped_();
    }
    Outcome afterMatchAll(const unsigned char *pattern, const unsigned char *text);

    const Wildcards wild_;
    const std::function<bool()> &stopped_;
    unsigned untilLook_ = kPlacesBetweenLooks;
};

Outcome Matcher::afterMatchAll(const unsigned char *pattern, const unsigned char *text)
{
    std::uint32_t c = 0;
    // Further "%" add nothing; each "_" among them takes one character.
    while ((c = readChar(pattern)) == wild_.all || (c == wild_.one && wild_.one != 0)) {
        if (c == wild_.one && readSequence(text) == 0)
            return kNoWildcardMatch;
    }
    if (c == 0)
        return kMatch;
    if (c == wild_.escape) {
        c = readSequence(pattern);
        if (c == 0)
            return kNoWildcardMatch;
    }
    if (c < 0x80) {
        const char stops[3] = {char(upperAscii(c)), char(lowerAscii(c)), 0};
        for (;;) {
            text += std::strcspn(reinterpret_cast<const char *>(text), stops);
            if (*text == 0)
                break;
            ++text;
            if (mustStop())
                return kStopped;
            const Outcome rest = compare(pattern, text);
            if (rest != kNoMatch)
                return rest;
        }
    } else {
        std::uint32_t next = 0;
        while ((next = readChar(text)) != 0) {
            if (next != c)
                continue;
            if (mustStop())
                return kStopped;
            const Outcome rest = compare(pattern, text);
            if (rest != kNoMatch)
                return rest;
        }
    }
    return kNoWildcardMatch;
}

Outcome Matcher::compare(const unsigned char *pattern, const unsigned char *text)
{
    const unsigned char *escapedEnd = nullptr;
    std::uint32_t c = 0;
    while ((c = readChar(pattern)) != 0) {
        if (c == wild_.all)
            return afterMatchAll(pattern, text);
        if (c == wild_.escape) {
            c = readSequence(pattern);
            if (c == 0)
                return kNoMatch;
            escapedEnd = pattern;
        }
        const std::uint32_t next = readChar(text);
        if (c == next)
            continue;
        if (lowerAscii(c) == lowerAscii(next) && c < 0x80 && next < 0x80)
            continue;
        if (c == wild_.one && pattern != escapedEnd && next != 0)
            continue;
        return kNoMatch;
    }
    return *text == 0 ? kMatch : kNoMatch;
}

// Characters in a text up to its NUL, as SQLite counts them for the escape.
int charactersOf(const unsigned char *text)
{
    int count = 0;
    while (*text != 0) {
        if (*text++ >= 0xc0)
            while ((*text & 0xc0) == 0x80)
                ++text;
        ++count;
    }
    return count;
}

// What each installed function holds.
struct LikeSettings {
    std::function<bool()> stopped;
    // SQLite was built to match no blob, nor with a pattern that is one.
    bool blobsNeverMatch = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
};

void like(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    const auto &settings = *static_cast<const LikeSettings *>(sqlite3_user_data(context));
    if (settings.blobsNeverMatch &&
        (sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_BLOB)) {
        sqlite3_result_int(context, 0);
        return;
    }
    sqlite3 *db = sqlite3_context_db_handle(context);
    if (sqlite3_value_bytes(argv[0]) > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    Wildcards wildcards;
    if (argc == 3) {
        const unsigned char *escape = sqlite3_value_text(argv[2]);
        if (!escape)
            return;
        if (charactersOf(escape) != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        wildcards.escape = readSequence(escape);
        if (wildcards.escape == kMatchAll)
            wildcards.all = 0;
        if (wildcards.escape == kMatchOne)
            wildcards.one = 0;
    }
    const unsigned char *pattern = sqlite3_value_text(argv[0]);
    const unsigned char *text = sqlite3_value_text(argv[1]);
    if (!pattern || !text)
        return;
    const Outcome outcome = Matcher(wildcards, settings.stopped).compare(pattern, text);
    if (outcome == kStopped)
        sqlite3_result_error_code(context, SQLITE_INTERRUPT);
    else
        sqlite3_result_int(context, outcome == kMatch ? 1 : 0);
}

void forget(void *settings)
{
    delete static_cast<LikeSettings *>(settings);
}

} // namespace

void installStoppableLike(sqlite3 *db, std::function<bool()> stopped)
{
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const int arguments : {2, 3}) {
        // SQLite owns each copy from here on, and lets go of it with the function.
        auto *owned = new LikeSettings{stopped};
        if (sqlite3_create_function_v2(db, "like", arguments, kFlags, owned, like, nullptr, nullptr, forget) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
}

} // namespace vellumine::host
