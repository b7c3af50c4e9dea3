#pragma once

#include "i18n/byte_source.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::i18n {

// A strict JSON reader (RFC 8259, UTF-8, no byte-order mark) over a byte source, with the
// messages and places that the language files' errors show. It counts lines from 1 and columns in
// bytes from 0 as it takes bytes (a looked-at byte counts as taken), and every error names the place
// of the last byte taken. Values that are kept may nest 127 levels deep; skipped values any depth.
// Nothing here recurses, so no input can exhaust the stack.
class JsonReader {
public:
    // Levels a kept value may open, counting the record's own brackets.
    static constexpr int kNestingLimit = 127;

    explicit JsonReader(ByteSource &source) : source_(source) {}

    // The byte after any blanks (space, tab, line feed, carriage return), looked at but not taken
    // off; nothing at the end of the input.
    std::optional<unsigned char> peekNonBlank();
    // Drops the byte looked at.
    void eat();
    std::optional<unsigned char> next();

    // Throws MESSAGE at the current place.
    [[noreturn]] void fail(std::string_view message) const;
    // Throws "invalid type: FOUND, expected EXPECTING" for the value that starts here (or the
    // syntax error that reading it gives).
    [[noreturn]] void failInvalidType(std::string_view expecting);

    // One more level of brackets; fails with "recursion limit exceeded" past the limit.
    void enterNesting();
    void leaveNesting();

    // A JSON value of any kind. Objects keep their members in byte order of the keys; a repeated
    // key keeps its later value.
    nlohmann::json readValue();
    // Reads a well-formed value of any depth and keeps nothing of it.
    void skipValue();
    // A JSON string member ("a string" is what the type error expects).
    std::string readString();
    // The rest of a string whose opening quote was taken: escapes decoded, UTF-8 checked.
    std::string readStringBody();
    // The colon after an object key.
    void expectColon();
    // Only blanks may follow up to the end of the input.
    void expectEnd();

    // The closing steps of an object or array whose members were all read: the closing bracket is
    // taken, or the error that stands there is raised.
    void endObject();
    void endArray();

private:
    std::optional<unsigned char> peek();
    void take(unsigned char byte);
    void readIdent(std::string_view rest);
    void readEscape(std::string *out);
    char16_t readHexEscape();
    nlohmann::json readNumber(bool keep);
    std::string readStringBody(bool keep);
    nlohmann::json parse(bool keep);

    ByteSource &source_;
    std::optional<unsigned char> peeked_;
    std::size_t line_ = 1;
    std::size_t column_ = 0;
    int remainingDepth_ = kNestingLimit + 1;
};

} // namespace vellumine::i18n
