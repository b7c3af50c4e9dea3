/*
 * Extracts the charset from a Content-Type value. The value is first checked byte by byte, then
 * split into type, subtype and parameters by collectors that advance one shared position and leave
 * it on the stop character, or at the end of the input. A malformed type or subtype voids the
 * whole value, while a malformed parameter is merely skipped.
 */
#include "commands/web/content_type.h"

#include <map>

namespace vellumine::commands::web {

namespace {

bool isHttpWhiteSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool isTokenCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text)
{
    // Without this an empty type or subtype, as in "/html" or "text/", would pass the loop
    // unchecked.
    if (text.empty())
        return false;
    for (const char c : text)
        if (!isTokenCharacter(c))
            return false;
    return true;
}

// Refuses control characters other than tab. Bytes from 0x80 up pass here, though
// charsetOfContentType has already turned them away.
bool isQuotedStringText(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte == 0x7F))
            return false;
    }
    return true;
}

std::string_view trimHttpWhiteSpace(std::string_view text)
{
    while (!text.empty() && isHttpWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isHttpWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Reads up to (not including) the first of STOPS.
std::string_view collectUntil(std::string_view input, std::size_t &position, std::string_view stops)
{
    const std::size_t start = position;
    while (position < input.size() && stops.find(input[position]) == std::string_view::npos)
        ++position;
    return input.substr(start, position - start);
}

// An HTTP quoted string starting at the quote under POSITION, its value extracted.
std::string collectQuotedString(std::string_view input, std::size_t &position)
{
    std::string value;
    // Steps over the opening quote, so the caller must have checked that it is there.
    ++position;
    for (;;) {
        value += collectUntil(input, position, "\"\\");
        if (position >= input.size())
            break;
        const char quoteOrBackslash = input[position++];
        if (quoteOrBackslash == '\\') {
            // A backslash as the last character has nothing to escape and is kept. Elsewhere it is
            // dropped and the next character taken as it is: "a\"b" yields a"b.
            if (position >= input.size()) {
                value += '\\';
                break;
            }
            value += input[position++];
        } else {
            break;
        }
    }
    return value;
}

std::optional<std::map<std::string, std::string>> parseMimeTypeParameters(std::string_view input)
{
    input = trimHttpWhiteSpace(input);
    std::size_t position = 0;
    const std::string_view type = collectUntil(input, position, "/");
    // Reaching the end here means that there was no slash, as in "text".
    if (!isToken(type) || position >= input.size())
        return std::nullopt;
    ++position;
    std::string_view subtype = collectUntil(input, position, ";");
    while (!subtype.empty() && isHttpWhiteSpace(subtype.back()))
        subtype.remove_suffix(1);
    if (!isToken(subtype))
        return std::nullopt;

    std::map<std::string, std::string> parameters;
    while (position < input.size()) {
        ++position; // the ';'
        while (position < input.size() && isHttpWhiteSpace(input[position]))
            ++position;
        const std::string name = lowerAscii(collectUntil(input, position, ";="));
        if (position < input.size()) {
            // A name without "=" has no value. The position stays on the ";", which the top of the
            // loop steps over.
            if (input[position] == ';')
                continue;
            ++position; // the '='
        }
        if (position >= input.size())
            break;
        std::string value;
        if (input[position] == '"') {
            value = collectQuotedString(input, position);
            // Drops whatever stands between the closing quote and the next ";": "utf-8"x; gives
            // utf-8.
            collectUntil(input, position, ";");
        } else {
            std::string_view raw = collectUntil(input, position, ";");
            while (!raw.empty() && isHttpWhiteSpace(raw.back()))
                raw.remove_suffix(1);
            // An empty unquoted value is no parameter, whereas a quoted empty one is kept.
            if (raw.empty())
                continue;
            value = raw;
        }
        // The first usable occurrence wins: "charset=gbk;charset=utf-8" gives gbk. A repeat with a
        // refused value does not block a later good one.
        if (isToken(name) && isQuotedStringText(value) && !parameters.contains(name))
            parameters.emplace(name, std::move(value));
    }
    return parameters;
}

} // namespace

std::optional<std::string> charsetOfContentType(std::string_view value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E))
            return std::nullopt;
    }
    const auto parameters = parseMimeTypeParameters(value);
    if (!parameters)
        return std::nullopt;
    const auto charset = parameters->find("charset");
    if (charset == parameters->end())
        return std::nullopt;
    // Only parameter names were lower-cased; the value keeps its case, and encodingForLabel folds
    // it later.
    return charset->second;
}

} // namespace vellumine::commands::web
