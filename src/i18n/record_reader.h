#pragma once

#include "i18n/json_reader.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace vellumine::i18n {

// What differs between the records read from language files.
struct RecordShape {
    std::string_view expecting;  // "struct Tray": named by the type error
    std::string_view lengthText; // "struct Tray with 6 elements": named by the length error
    std::span<const std::string_view> members; // keys in member order
};

// The member a key names: a whole, case-sensitive match, or nothing (the key is skipped).
std::optional<std::size_t> visitMember(const RecordShape &shape, std::string_view key);

// Reads one record at the reader's place, as an object (members in any order, other keys skipped
// with their values) or as an array of the members' values in member order. READ_MEMBER(index)
// reads that member's value at the reader's place. Every member is required; a repeated key fails
// before its value is read. These shape errors take the place reached once the record's closing
// step has looked past them.
void readRecord(JsonReader &reader, const RecordShape &shape, const std::function<void(std::size_t)> &readMember);

} // namespace vellumine::i18n
