#pragma once

#include <string>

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

} // namespace vellumine::host
