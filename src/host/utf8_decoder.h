#pragma once

#include <string>
#include <string_view>

namespace vellumine::host {

// Reads UTF-8 one byte at a time and accepts well-formed sequences only: no overlong forms, no
// surrogates, nothing past U+10FFFF. Callers decide what a broken sequence means to them.
class Utf8Decoder {
public:
    enum class Step {
        Complete, // the byte ended a character: codePoint() holds it
        Pending,  // the byte was taken; the character needs more bytes
        Invalid,  // the byte can start no character; it was taken
        Broken,   // the byte does not continue the character begun; it was not taken
    };

    Step feed(unsigned char byte);
    // A character has begun and is not complete yet.
    bool pending() const { return owed_ != 0; }
    void reset();
    char32_t codePoint() const { return codePoint_; }

private:
    char32_t codePoint_ = 0;
    int owed_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
};

void appendUtf8(std::string &out, char32_t codePoint);

// Turns bytes into UTF-8 text, piece by piece: well-formed characters stay as they are, and each
// maximal invalid subsequence becomes one U+FFFD, as Unicode's recommended practice and the WHATWG
// decoder have it. That is a byte that can start no character, or the longest beginning of a
// character that the next byte, or the end, breaks off; the breaking byte is read anew. So
// "E4 B8 5A" reads as U+FFFD "Z", and a text ending in "F0 9F 98" ends in one U+FFFD.
class Utf8Repair {
public:
    void append(std::string_view bytes, std::string &out);
    // The end of the bytes: a character begun and not complete is one U+FFFD.
    void finish(std::string &out);

private:
    Utf8Decoder decoder_;
    // The bytes of a character begun in an earlier piece and not complete yet.
    std::string held_;
};

// BYTES as UTF-8 text, by Utf8Repair's rule.
std::string replaceInvalidUtf8(std::string_view bytes);

} // namespace vellumine::host
