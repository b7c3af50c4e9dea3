/*
 * Reads JSON byte by byte with one byte of lookahead, either building nlohmann values or skipping
 * over them. Callers take whole values with readValue() and skipValue(), or walk a document
 * themselves with readString(), expectColon(), endObject(), endArray() and expectEnd(). Bytes come
 * in through peek() and next(), which keep the line and column that fail() puts into the
 * JsonError. A throw does not restore the lookahead or the nesting count, so reading cannot simply
 * resume after one.
 */
#include "i18n/json_reader.h"

#include "host/command_args.h"
#include "host/utf8_decoder.h"
#include "i18n/json_error.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace vellumine::i18n {

using nlohmann::json;
namespace msg = json_message;

namespace {

bool isBlank(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Takes an optional so that the end of the input counts as no digit, which ends the digit loops in
// readNumber().
bool isDigit(std::optional<unsigned char> byte)
{
    return byte && *byte >= '0' && *byte <= '9';
}

int hexDigit(unsigned char byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

// The process locale may use a decimal comma once Qt has set it up; numbers are always read in "C".
double parseDouble(const std::string &text)
{
    // Made once, on the first call, and kept for the life of the process. Under a locale with a
    // decimal comma, plain strtod would stop at the point and read "1.5" as 1.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text.c_str(), nullptr, cLocale);
}

} // namespace

// The byte is counted when it is fetched, not when it is eaten, so repeated peeks leave the
// position alone. The end of the input is not stored: a further peek asks the source again.
std::optional<unsigned char> JsonReader::peek()
{
    if (!peeked_) {
        peeked_ = source_.next();
        if (peeked_)
            take(*peeked_);
    }
    return peeked_;
}

// A line feed starts a new line at column 0, so the first byte after it has column 1.
void JsonReader::take(unsigned char byte)
{
    if (byte == '\n') {
        ++line_;
        column_ = 0;
    } else {
        ++column_;
    }
}

// Drops the byte that peek() stored and counted. Without a peek before it, this does nothing and
// no input is consumed.
void JsonReader::eat()
{
    peeked_.reset();
}

std::optional<unsigned char> JsonReader::next()
{
    // A peeked byte has been counted already, so it is handed out without another take().
    if (peeked_) {
        const auto byte = peeked_;
        peeked_.reset();
        return byte;
    }
    const auto byte = source_.next();
    if (byte)
        take(*byte);
    return byte;
}

// The byte found stays in the lookahead, so callers must eat() it to move on.
std::optional<unsigned char> JsonReader::peekNonBlank()
{
    for (;;) {
        const auto byte = peek();
        if (!byte || !isBlank(*byte))
            return byte;
        eat();
    }
}

// The position is that of the last byte fetched, even if it was merely peeked: in "[1 x" the error
// for the x is at column 4.
void JsonReader::fail(std::string_view message) const
{
    throw JsonError(std::string(message), line_, column_);
}

// The count falls before the test, so a remaining depth of 3 allows two levels and the third
// fails.
void JsonReader::enterNesting()
{
    if (--remainingDepth_ == 0)
        fail(msg::kRecursionLimitExceeded);
}

void JsonReader::leaveNesting()
{
    ++remainingDepth_;
}

// Takes the word without its first letter, which the caller has eaten. "nul" at the end of the
// input is an unexpected end, "nulx" a wrong word; what follows a complete word is left to the
// caller.
void JsonReader::readIdent(std::string_view rest)
{
    for (const char expected : rest) {
        const auto byte = next();
        if (!byte)
            fail(msg::kEofWhileParsingValue);
        if (*byte != static_cast<unsigned char>(expected))
            fail(msg::kExpectedIdent);
    }
}

// Reads a scalar through to its end so that the message can describe it, and the position then
// lies behind it. A malformed scalar reports its own syntax error instead. Arrays and objects are
// named from their bracket alone.
void JsonReader::failInvalidType(std::string_view expecting)
{
    const auto start = peek();
    std::string found;
    if (!start)
        fail(msg::kExpectedValue);
    switch (*start) {
    case 'n':
        eat();
        readIdent("ull");
        found = "null";
        break;
    case 't':
        eat();
        readIdent("rue");
        found = "boolean `true`";
        break;
    case 'f':
        eat();
        readIdent("alse");
        found = "boolean `false`";
        break;
    case '"':
        eat();
        found = host::describeJsonValue(json(readStringBody(true)));
        break;
    case '[':
        found = "sequence";
        break;
    case '{':
        found = "map";
        break;
    default:
        if (*start == '-' || isDigit(start)) {
            found = host::describeJsonValue(readNumber(true));
            break;
        }
        fail(msg::kExpectedValue);
    }
    fail("invalid type: " + found + ", expected " + std::string(expecting));
}

// Checks the grammar byte by byte while collecting the text, and converts it at the end. The byte
// after the number stays in the lookahead for the caller.
json JsonReader::readNumber(bool keep)
{
    std::string text;
    bool integral = true;
    if (peek() == '-') {
        eat();
        text += '-';
    }
    const auto first = next();
    if (!first)
        fail(msg::kEofWhileParsingValue);
    // A zero must stand alone before a point or exponent: "0.5" passes, "01" fails.
    if (*first == '0') {
        text += '0';
        if (isDigit(peek()))
            fail(msg::kInvalidNumber); // only one leading zero
    } else if (*first >= '1' && *first <= '9') {
        text += char(*first);
        while (isDigit(peek())) {
            text += char(*peek());
            eat();
        }
    } else {
        fail(msg::kInvalidNumber);
    }
    if (peek() == '.') {
        eat();
        text += '.';
        integral = false;
        // At least one digit must follow the point: "1.x" is an invalid number, while "1." at the
        // end of the input is an unexpected end.
        if (!isDigit(peek())) {
            if (peek())
                fail(msg::kInvalidNumber);
            fail(msg::kEofWhileParsingValue);
        }
        while (isDigit(peek())) {
            text += char(*peek());
            eat();
        }
    }
    if (peek() == 'e' || peek() == 'E') {
        eat();
        text += 'e';
        integral = false;
        if (peek() == '+' || peek() == '-') {
            text += char(*peek());
            eat();
        }
        const auto digit = next();
        if (!digit)
            fail(msg::kEofWhileParsingValue);
        if (*digit < '0' || *digit > '9')
            fail(msg::kInvalidNumber);
        text += char(*digit);
        while (isDigit(peek())) {
            text += char(*peek());
            eat();
        }
    }
    // Skipped numbers leave before the conversion, so 1e999 is accepted when skipped and refused
    // when kept.
    if (!keep)
        return {};

    // A minus sign chooses the signed type, otherwise the unsigned one is used:
    // 18446744073709551615 stays an integer, and one more than that goes on to the conversion
    // below.
    if (integral) {
        const char *begin = text.data();
        const char *end = text.data() + text.size();
        if (text.front() == '-') {
            std::int64_t value = 0;
            const auto result = std::from_chars(begin, end, value);
            if (result.ec == std::errc() && result.ptr == end)
                return json(value);
        } else {
            std::uint64_t value = 0;
            const auto result = std::from_chars(begin, end, value);
            if (result.ec == std::errc() && result.ptr == end)
                return json(value);
        }
        // Too large for a 64-bit integer: held as a floating point number.
    }
    const double value = parseDouble(text);
    // Overflow shows as infinity. A number too small for a double is not refused.
    if (std::isinf(value))
        fail(msg::kNumberOutOfRange);
    return json(value);
}

char16_t JsonReader::readHexEscape()
{
    unsigned char digits[4];
    for (auto &digit : digits) {
        const auto byte = next();
        if (!byte)
            fail(msg::kEofWhileParsingString);
        digit = *byte;
    }
    unsigned value = 0;
    for (const unsigned char digit : digits) {
        const int nibble = hexDigit(digit);
        if (nibble < 0)
            fail(msg::kInvalidEscape);
        value = value * 16 + unsigned(nibble);
    }
    return char16_t(value);
}

// Expects the backslash to be eaten. A null OUT means the string is being skipped: the escape is
// checked just the same and its result dropped.
void JsonReader::readEscape(std::string *out)
{
    const auto byte = next();
    if (!byte)
        fail(msg::kEofWhileParsingString);
    char decoded = 0;
    switch (*byte) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
        char32_t codePoint = readHexEscape();
        if (codePoint >= 0xDC00 && codePoint <= 0xDFFF)
            fail(msg::kLoneLeadingSurrogate);
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            // A leading surrogate must be followed at once by the escape of a trailing one.
            const auto backslash = next();
            if (!backslash)
                fail(msg::kEofWhileParsingString);
            if (*backslash != '\\')
                fail(msg::kUnexpectedEndOfHexEscape);
            const auto u = next();
            if (!u)
                fail(msg::kEofWhileParsingString);
            if (*u != 'u')
                fail(msg::kUnexpectedEndOfHexEscape);
            const char32_t trailing = readHexEscape();
            if (trailing < 0xDC00 || trailing > 0xDFFF)
                fail(msg::kLoneLeadingSurrogate);
            // Each half brings ten bits: D83D and DE00 give 3D shifted by ten, joined with 200,
            // which is F600, and adding 10000 makes 1F600.
            codePoint = (((codePoint - 0xD800) << 10) | (trailing - 0xDC00)) + 0x10000;
        }
        if (out)
            host::appendUtf8(*out, codePoint);
        return;
    }
    default:
        fail(msg::kInvalidEscape);
    }
    if (out)
        out->push_back(decoded);
}

std::string JsonReader::readStringBody()
{
    return readStringBody(true);
}

// Starts after the opening quote and eats the closing one. With KEEP off the checks stay the same
// and the answer is an empty string.
std::string JsonReader::readStringBody(bool keep)
{
    std::string out;
    // Well-formed sequences only: no overlong forms, no surrogates, nothing past U+10FFFF.
    host::Utf8Decoder utf8;
    for (;;) {
        const auto next = this->next();
        if (!next)
            fail(msg::kEofWhileParsingString);
        const unsigned char byte = *next;
        // Quotes, backslashes and control characters have their meaning only between characters.
        // Inside an unfinished UTF-8 sequence such a byte goes to the decoder, so a quote cannot
        // end a string in the middle of a character.
        if (!utf8.pending()) {
            if (byte == '"')
                return out;
            if (byte == '\\') {
                readEscape(keep ? &out : nullptr);
                continue;
            }
            if (byte < 0x20)
                fail(msg::kControlCharacter);
        }
        const auto step = utf8.feed(byte);
        if (step == host::Utf8Decoder::Step::Invalid || step == host::Utf8Decoder::Step::Broken)
            fail(msg::kInvalidUnicodeCodePoint);
        if (keep)
            out += char(byte);
    }
}

std::string JsonReader::readString()
{
    const auto start = peekNonBlank();
    if (!start)
        fail(msg::kEofWhileParsingValue);
    if (*start != '"')
        failInvalidType("a string");
    eat();
    return readStringBody(true);
}

void JsonReader::expectColon()
{
    const auto byte = peekNonBlank();
    if (!byte)
        fail(msg::kEofWhileParsingObject);
    if (*byte != ':')
        fail(msg::kExpectedColon);
    eat();
}

// For the end of the document, since readValue() stops right after its value and does not look at
// what follows.
void JsonReader::expectEnd()
{
    if (peekNonBlank())
        fail(msg::kTrailingCharacters);
}

// Closes an object whose entries the caller has read itself. A comma here is reported as trailing
// without looking at what comes after it.
void JsonReader::endObject()
{
    const auto byte = peekNonBlank();
    if (!byte)
        fail(msg::kEofWhileParsingObject);
    if (*byte == '}') {
        eat();
        return;
    }
    fail(*byte == ',' ? msg::kTrailingComma : msg::kTrailingCharacters);
}

void JsonReader::endArray()
{
    const auto byte = peekNonBlank();
    if (!byte)
        fail(msg::kEofWhileParsingList);
    if (*byte == ']') {
        eat();
        return;
    }
    // Unlike endObject(), looks past the comma: ",]" is a trailing comma, ",1" means trailing
    // characters.
    if (*byte == ',') {
        eat();
        fail(peekNonBlank() == ']' ? msg::kTrailingComma : msg::kTrailingCharacters);
    }
    fail(msg::kTrailingCharacters);
}

json JsonReader::readValue()
{
    return parse(true);
}

// The null that parse() answers here carries no meaning.
void JsonReader::skipValue()
{
    parse(false);
}

// One loop over an explicit stack of open brackets. A skipped value costs one byte of stack per
// level and has no depth limit; a kept value counts its levels against the nesting limit.
json JsonReader::parse(bool keep)
{
    // When keeping, the three stacks have the same height between steps; when skipping, containers
    // and keys stay empty and this one alone tracks the brackets.
    std::vector<char> open;        // '[' or '{' for each open level
    std::vector<json> containers;  // the kept arrays and objects being filled
    std::vector<std::string> keys; // the key whose value comes next, per open level

    // Expects the quote in the lookahead. The key goes into the slot of the innermost level,
    // replacing the one before it, and the input then stands after the colon.
    const auto readKey = [&] {
        eat(); // the opening quote
        std::string key = readStringBody(keep);
        if (keep)
            keys.back() = std::move(key);
        expectColon();
    };
    // Expects the matching closing bracket in the lookahead. Undoes what opening the level did on
    // the stacks and gives back the finished container, or null when skipping.
    const auto close = [&] {
        eat(); // the closing bracket
        open.pop_back();
        json closed;
        if (keep) {
            closed = std::move(containers.back());
            containers.pop_back();
            keys.pop_back();
            leaveNesting();
        }
        return closed;
    };

    // In {"a":[1,2]} the object and then the list are opened, and 1 is added to the list. The
    // comma leads back here for 2. The first closing bracket makes the list the current value,
    // which goes under "a"; the second makes the object current, and with no level open it is
    // returned.
    for (;;) {
        // A value starts here.
        const auto start = peekNonBlank();
        if (!start)
            fail(msg::kEofWhileParsingValue);
        json value;
        // Turned off when a non-empty container has just been opened: there is nothing to hand
        // over yet, and its first value is read on the next round.
        bool finished = true;
        switch (*start) {
        case 'n':
            eat();
            readIdent("ull");
            break;
        case 't':
            eat();
            readIdent("rue");
            value = true;
            break;
        case 'f':
            eat();
            readIdent("alse");
            value = false;
            break;
        case '"': {
            eat();
            std::string text = readStringBody(keep);
            if (keep)
                value = std::move(text);
            break;
        }
        case '[':
        case '{': {
            if (keep) {
                // Counted before the bracket is eaten or a container made, so input nested too
                // deeply fails at the bracket that goes too far.
                enterNesting();
                containers.push_back(*start == '[' ? json::array() : json::object());
                keys.emplace_back();
            }
            eat();
            open.push_back(char(*start));
            // Looks for the closing bracket at once, because an empty container has no value for
            // the outer loop to read.
            const auto first = peekNonBlank();
            if (open.back() == '[') {
                if (!first)
                    fail(msg::kEofWhileParsingList);
                if (*first == ']')
                    value = close();
                else
                    finished = false;
            } else {
                if (!first)
                    fail(msg::kEofWhileParsingObject);
                if (*first == '}') {
                    value = close();
                } else if (*first == '"') {
                    readKey();
                    finished = false;
                } else {
                    fail(msg::kKeyMustBeAString);
                }
            }
            break;
        }
        default:
            if (*start == '-' || isDigit(start)) {
                value = readNumber(keep);
                break;
            }
            fail(msg::kExpectedValue);
        }
        if (!finished)
            continue;

        // Hand the finished value to the open container, closing containers as they end.
        for (;;) {
            if (open.empty())
                return value;
            const bool inArray = open.back() == '[';
            if (keep) {
                if (inArray)
                    containers.back().push_back(std::move(value));
                else
                    containers.back()[keys.back()] = std::move(value); // a repeated key keeps the later value
            }
            const auto after = peekNonBlank();
            if (!after)
                fail(inArray ? msg::kEofWhileParsingList : msg::kEofWhileParsingObject);
            // The closed container becomes the value itself and goes round again to its parent, so
            // a run of closing brackets is handled without recursion.
            if (*after == (inArray ? ']' : '}')) {
                value = close();
                continue;
            }
            if (*after != ',')
                fail(inArray ? msg::kExpectedListCommaOrEnd : msg::kExpectedObjectCommaOrEnd);
            eat();
            // After a comma another entry must come. A closing bracket here is a trailing comma,
            // and the end of the input is reported as a missing value in lists and objects alike.
            const auto following = peekNonBlank();
            if (!following)
                fail(msg::kEofWhileParsingValue);
            if (*following == (inArray ? ']' : '}'))
                fail(msg::kTrailingComma);
            if (!inArray) {
                if (*following != '"')
                    fail(msg::kKeyMustBeAString);
                readKey();
            }
            break;
        }
    }
}

} // namespace vellumine::i18n
