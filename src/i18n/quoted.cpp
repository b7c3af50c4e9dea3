/*
 * Builds the quoted form of a text by walking it one UTF-8 character at a time. Where decoding
 * fails, that single byte is escaped and the walk resumes at the next one, so damaged input still
 * yields a full result. A decoded character is escaped or copied as its original bytes.
 */
#include "i18n/quoted.h"

#include "host/utf8_decoder.h"

#include <cstdint>
#include <cstdio>

namespace vellumine::i18n {

namespace {

// Length of the valid UTF-8 sequence at TEXT[at], or 0 when the byte there starts none.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at, char32_t &codePoint)
{
    // A new decoder per call keeps a broken sequence from affecting the next one.
    host::Utf8Decoder decoder;
    for (std::size_t i = at; i < text.size(); ++i) {
        const auto step = decoder.feed(static_cast<unsigned char>(text[i]));
        if (step == host::Utf8Decoder::Step::Complete) {
            codePoint = decoder.codePoint();
            return i - at + 1;
        }
        if (step != host::Utf8Decoder::Step::Pending)
            return 0;
    }
    // The text ended inside a sequence: a cut-off character counts as invalid too.
    return 0;
}

bool isShowable(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    // Soft hyphen, zero-width and direction marks, separators and the like: copied as they are,
    // they would be invisible or reorder the printed text.
    if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
        return false;
    return true;
}

} // namespace

std::string quotedForm(std::string_view text)
{
    std::string out = "\"";
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        const std::size_t length = utf8SequenceLength(text, at, c);
        char buffer[16];
        if (length == 0) {
            // Without the cast to unsigned char, a negative char would be sign-extended: 0xFF
            // would print as \xFFFFFFFF.
            std::snprintf(buffer, sizeof buffer, "\\x%02X", unsigned(static_cast<unsigned char>(text[at])));
            out += buffer;
            ++at;
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case 0: out += "\\0"; break;
        default:
            if (isShowable(c)) {
                out.append(text.substr(at, length));
            } else {
                std::snprintf(buffer, sizeof buffer, "\\u{%x}", unsigned(c));
                out += buffer;
            }
        }
        at += length;
    }
    out += '"';
    return out;
}

std::string quotedOptionalName(const std::optional<std::string> &name)
{
    return name ? "Some(" + quotedForm(*name) + ")" : std::string("None");
}

} // namespace vellumine::i18n
