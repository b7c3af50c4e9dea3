#pragma once

#include <string_view>

namespace vellumine::commands::web {

// How the bytes of an encoding become text.
enum class DecoderKind {
    Utf8,
    Utf16Le,
    Utf16Be,
    Replacement, // any input is one U+FFFD
    UserDefined, // x-user-defined: high bytes go to U+F780..U+F7FF
    Iconv,       // the system converter named by `iconvName`
};

// Bytes that glibc refuses but the web's tables define.
enum class ByteFallback {
    None,
    C1Controls, // windows-874 and windows-125x: an undefined 0x80..0x9F is the C1 control of that value
    Euro80,     // GBK and gb18030: 0x80 is U+20AC
    Control80,  // Shift_JIS: 0x80 is U+0080
};

// One encoding of the WHATWG Encoding Standard.
struct Encoding {
    std::string_view name;
    DecoderKind kind;
    const char *iconvName = nullptr;
    ByteFallback fallback = ByteFallback::None;
};

// The encoding a label names, after trimming ASCII white space and lower-casing it; nullptr for a
// label the standard does not define.
const Encoding *encodingForLabel(std::string_view label);

const Encoding &utf8Encoding();
const Encoding &utf16LeEncoding();
const Encoding &utf16BeEncoding();

} // namespace vellumine::commands::web
