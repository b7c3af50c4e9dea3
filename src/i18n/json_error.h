/*
 * Holds the exception that a failed JSON read throws, and the fixed wording of its messages.
 * JsonReader::fail() joins a message to the current line and column, while a byte source whose
 * read call fails uses the form without a position. The full text is put together on construction,
 * so what() merely returns a stored string.
 */
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace vellumine::i18n {

// The reader's messages, worded as the log shows them.
namespace json_message {
inline constexpr std::string_view kEofWhileParsingList = "EOF while parsing a list";
inline constexpr std::string_view kEofWhileParsingObject = "EOF while parsing an object";
// Also used when the input ends where the colon after a key should be.
inline constexpr std::string_view kEofWhileParsingString = "EOF while parsing a string";
inline constexpr std::string_view kEofWhileParsingValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
// For a kept number beyond the range of a double, such as 1e999.
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidUnicodeCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeAString = "key must be a string";
// Covers both halves of a bad pair: a trailing surrogate standing first, and a leading one
// followed by an escape that is no trailing surrogate.
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimitExceeded = "recursion limit exceeded";
} // namespace json_message

// A failed read. With a place it reads "MESSAGE at line L column C" (lines from 1, columns in
// bytes from 0); a failed read of the file itself is the system's text alone.
class JsonError : public std::exception {
public:
    JsonError(std::string message, std::size_t line, std::size_t column)
        : message_(std::move(message)), hasPosition_(true), line_(line), column_(column),
          text_(message_ + " at line " + std::to_string(line) + " column " + std::to_string(column))
    {
    }

    static JsonError withoutPosition(std::string text)
    {
        JsonError error(std::move(text));
        return error;
    }

    const char *what() const noexcept override { return text_.c_str(); }
    const std::string &text() const { return text_; }
    const std::string &message() const { return message_; }
    // Ask this first: without a position, line() and column() both answer 0.
    bool hasPosition() const { return hasPosition_; }
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

private:
    // message_ copies the text before text_ takes it over; the declaration order of the two
    // members keeps this right.
    explicit JsonError(std::string text) : message_(text), text_(std::move(text)) {}

    std::string message_;
    bool hasPosition_ = false;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
    std::string text_;
};

} // namespace vellumine::i18n
