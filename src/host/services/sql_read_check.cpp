/*
 * Judges from the text alone whether a query is worth offering to a reader. It skips leading white
 * space and comments, compares the first word with three keywords, then scans the whole query for
 * calls that ask about the connection's own state.
 */
#include "host/services/sql_read_check.h"

#include <array>
#include <cctype>

namespace vellumine::host {

namespace {

bool isWordChar(char c)
{
    // Bytes from 0x80 on count as word characters, which keeps a UTF-8 name in one piece.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Only the text is folded to upper case, so the word passed in must be upper case already.
bool sameWord(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

// Where the first word of QUERY starts, past white space and comments.
std::size_t firstWordAt(std::string_view query)
{
    std::size_t at = 0;
    while (at < query.size()) {
        if (std::isspace(static_cast<unsigned char>(query[at]))) {
            ++at;
        } else if (query.substr(at, 2) == "--") {
            const auto end = query.find('\n', at);
            at = end == std::string_view::npos ? query.size() : end + 1;
        } else if (query.substr(at, 2) == "/*") {
            const auto end = query.find("*/", at + 2);
            at = end == std::string_view::npos ? query.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

std::string_view wordAt(std::string_view query, std::size_t at)
{
    std::size_t end = at;
    while (end < query.size() && isWordChar(query[end]))
        ++end;
    return query.substr(at, end - at);
}

// Whether QUERY calls one of the functions that answer for the connection itself.
bool asksConnectionState(std::string_view query)
{
    static constexpr std::array<std::string_view, 3> kOwnState = {"CHANGES", "LAST_INSERT_ROWID", "TOTAL_CHANGES"};
    for (std::size_t at = 0; at < query.size();) {
        if (!isWordChar(query[at])) {
            ++at;
            continue;
        }
        // Whole words are compared: "my_changes(" is one word and does not match, while "changes
        // (" does. Quoted text is scanned as well, so a match there merely sends the query to the
        // writer.
        const std::string_view word = wordAt(query, at);
        at += word.size();
        std::size_t next = at;
        while (next < query.size() && std::isspace(static_cast<unsigned char>(query[next])))
            ++next;
        if (next < query.size() && query[next] == '(')
            for (const std::string_view own : kOwnState)
                if (sameWord(word, own))
                    return true;
    }
    return false;
}

} // namespace

bool mayOnlyRead(std::string_view query)
{
    const std::string_view first = wordAt(query, firstWordAt(query));
    const bool reads = sameWord(first, "SELECT") || sameWord(first, "WITH") || sameWord(first, "VALUES");
    return reads && !asksConnectionState(query);
}

} // namespace vellumine::host
