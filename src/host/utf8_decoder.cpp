#include "host/utf8_decoder.h"

namespace vellumine::host {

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

} // namespace vellumine::host
