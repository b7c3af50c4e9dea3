#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::utils {

// TEXT without the characters of Unicode's White_Space property at either end.
std::string_view trimWhiteSpace(std::string_view text);

// Where a text stops being UTF-8: the byte position of the first bad sequence, and the length of
// that sequence's longest valid beginning (at least 1), or 0 when the text ends inside a sequence.
struct Utf8Fault {
    std::size_t position = 0;
    std::size_t length = 0;

    // "invalid UTF-8 sequence of 1 byte at byte 5", "incomplete UTF-8 sequence at byte 5".
    std::string describe() const;
};

std::optional<Utf8Fault> firstInvalidUtf8(std::string_view bytes);

} // namespace vellumine::utils
