#include "host/parsed_json_size.h"

namespace vellumine::host {

namespace {

// A value's place in an array, doubled for the room a growing vector keeps.
constexpr std::int64_t kSlotBytes = 32;
// An array's or an object's own block.
constexpr std::int64_t kContainerBytes = 64;
// An object member's tree node, with its key and its value.
constexpr std::int64_t kMemberBytes = 96;
// A string value's own block; past the short-string room its characters take a block of their own.
constexpr std::int64_t kStringBytes = 48;
constexpr std::int64_t kShortStringBytes = 15;
constexpr std::int64_t kBlockHeaderBytes = 17;

} // namespace

std::int64_t ParsedJsonSize::add(QStringView piece)
{
    std::int64_t added = 0;
    for (const QChar c : piece) {
        const char16_t unit = c.unicode();
        if (inString_) {
            if (escaped_) {
                // An escape decodes to no more bytes than it is written with.
                escaped_ = false;
                ++stringBytes_;
            } else if (unit == u'\\') {
                escaped_ = true;
            } else if (unit == u'"') {
                inString_ = false;
                added += kStringBytes + (stringBytes_ > kShortStringBytes ? stringBytes_ + kBlockHeaderBytes : 0);
            } else {
                stringBytes_ += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
            }
            continue;
        }
        switch (unit) {
        case u'"':
            inString_ = true;
            stringBytes_ = 0;
            break;
        case u'[':
        case u'{':
            added += kContainerBytes + kSlotBytes;
            break;
        case u',':
            added += kSlotBytes;
            break;
        case u':':
            added += kMemberBytes;
            break;
        default:
            break;
        }
    }
    return added;
}

} // namespace vellumine::host
