#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace vellumine::platform {

// Modifier bits of a key combination.
enum Modifier : std::uint32_t {
    kShift = 1u << 0,
    kControl = 1u << 1,
    kAlt = 1u << 2,
    kSuper = 1u << 3,
};

// A key combination: modifier bits and one main key by its canonical name: "A".."Z", "0".."9",
// "F1".."F24", "Space", "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert", "Home", "End",
// "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", or a printable ASCII
// punctuation character itself (",", "/", "!", ...).
struct KeyCombo {
    std::uint32_t modifiers = 0;
    std::string key;

    auto operator<=>(const KeyCombo &) const = default;
};

enum class KeyState { Pressed, Released };

} // namespace vellumine::platform
