/*
 * Decodes UTF-8 one byte at a time and, on top of that, repairs text that arrives in pieces,
 * putting U+FFFD where bytes do not form a character. Utf8Repair copies valid stretches whole and
 * holds back a character cut off at the end of a piece until the next append. After the last
 * piece, finish must be called to settle a character still open.
 */
#include "host/utf8_decoder.h"

#include <cstdint>
#include <cstring>

namespace vellumine::host {

// owed_ counts the continuation bytes still to come, each adding six bits: E2 82 AC goes 0x2,
// 0x82, 0x20AC. On Broken the byte has not been consumed, so the caller must feed it again.
Utf8Decoder::Step Utf8Decoder::feed(unsigned char byte)
{
    if (owed_ == 0) {
        if (byte < 0x80) {
            codePoint_ = byte;
            return Step::Complete;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            owed_ = 1;
            codePoint_ = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            owed_ = 2;
            codePoint_ = byte & 0x0F;
            // Some lead bytes narrow the range of the second byte: E0 and F0 to refuse overlong
            // forms, ED to refuse surrogates, F4 to stay within U+10FFFF.
            if (byte == 0xE0)
                low_ = 0xA0;
            if (byte == 0xED)
                high_ = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            owed_ = 3;
            codePoint_ = byte & 0x07;
            if (byte == 0xF0)
                low_ = 0x90;
            if (byte == 0xF4)
                high_ = 0x8F;
        } else {
            return Step::Invalid;
        }
        return Step::Pending;
    }
    if (byte < low_ || byte > high_) {
        reset();
        return Step::Broken;
    }
    // The narrowed range holds for the second byte only.
    low_ = 0x80;
    high_ = 0xBF;
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    return --owed_ == 0 ? Step::Complete : Step::Pending;
}

void Utf8Decoder::reset()
{
    codePoint_ = 0;
    owed_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
}

// C must be a valid code point, as nothing is checked here. U+20AC takes the three-byte branch and
// gives E2 82 AC.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Where the run of ASCII bytes that starts at FROM ends: checked eight at a time, as most texts
// are mostly ASCII.
std::size_t asciiRunEnd(std::string_view bytes, std::size_t from)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    while (from + 8 <= bytes.size()) {
        // memcpy allows a read at any alignment. The mask only tells whether some byte is not
        // ASCII, so byte order does not matter; the loop below finds which one.
        std::uint64_t eight = 0;
        std::memcpy(&eight, bytes.data() + from, 8);
        if (eight & kHighBits)
            break;
        from += 8;
    }
    while (from < bytes.size() && static_cast<unsigned char>(bytes[from]) < 0x80)
        ++from;
    return from;
}

} // namespace

void Utf8Repair::append(std::string_view bytes, std::string &out)
{
    // Bytes before WRITTEN are out (or replaced); the character being read began at START, or in
    // an earlier piece while HELD_ holds its bytes.
    std::size_t written = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (!decoder_.pending()) {
            i = asciiRunEnd(bytes, i);
            if (i == bytes.size())
                break;
            start = i;
        }
        switch (decoder_.feed(static_cast<unsigned char>(bytes[i]))) {
        case Utf8Decoder::Step::Complete:
            // Its bytes of this piece go out with the run they stand in.
            out += held_;
            held_.clear();
            ++i;
            break;
        case Utf8Decoder::Step::Pending:
            ++i;
            break;
        case Utf8Decoder::Step::Invalid:
            out.append(bytes.substr(written, i - written));
            out += kReplacementCharacter;
            written = ++i;
            break;
        case Utf8Decoder::Step::Broken:
            // With held bytes, the text before the character went out in an earlier append. For E2
            // 82 41, one replacement stands for the first two bytes, and 41 is read again as "A".
            if (held_.empty())
                out.append(bytes.substr(written, start - written));
            held_.clear();
            out += kReplacementCharacter;
            // The byte that broke the character off may begin the next one.
            written = i;
            break;
        }
    }
    if (!decoder_.pending()) {
        out.append(bytes.substr(written));
        return;
    }
    if (held_.empty()) {
        out.append(bytes.substr(written, start - written));
        held_.append(bytes.substr(start));
    } else {
        // The character is still open after this whole piece, so written is still 0 and all of it
        // is held.
        held_.append(bytes.substr(written));
    }
}

// An unfinished character becomes a single replacement, however many of its bytes had arrived, and
// the object can then start on new text.
void Utf8Repair::finish(std::string &out)
{
    if (!decoder_.pending())
        return;
    decoder_.reset();
    held_.clear();
    out += kReplacementCharacter;
}

std::string replaceInvalidUtf8(std::string_view bytes)
{
    std::string out;
    // Only a first guess: an invalid byte grows to three, so the result can be longer than the
    // input.
    out.reserve(bytes.size());
    Utf8Repair repair;
    repair.append(bytes, out);
    repair.finish(out);
    return out;
}

} // namespace vellumine::host
