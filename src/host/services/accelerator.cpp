/*
 * Turns shortcut text into a set of modifier bits and one key name in a fixed spelling.
 * parseAccelerator() takes the parts that partsOf() cuts out, trims each and tries it as a
 * modifier before trying it as a key, so "ctrl + shift + a" becomes the control and shift bits
 * with key "A". Spellings that mean the same key end as the same text, and the first part that
 * fits neither table ends the reading with an exception.
 */
#include "host/services/accelerator.h"

#include "host/command_error.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellumine::host {

namespace {

using platform::KeyCombo;

// Bytes from 0x80 up stay as they are, so only ASCII letters change and multi-byte characters are
// not broken up.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c < 0x80 ? char(std::tolower(c)) : char(c); });
    return lower;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::uint32_t> modifierNamed(const std::string &lower)
{
    static const std::map<std::string, std::uint32_t> modifiers = {
        {"ctrl", platform::kControl},
        {"control", platform::kControl},
        {"commandorcontrol", platform::kControl},
        {"commandorctrl", platform::kControl},
        {"cmdorctrl", platform::kControl},
        {"cmdorcontrol", platform::kControl},
        {"alt", platform::kAlt},
        {"option", platform::kAlt},
        {"shift", platform::kShift},
        {"super", platform::kSuper},
        {"meta", platform::kSuper},
        {"cmd", platform::kSuper},
        {"command", platform::kSuper},
    };
    const auto it = modifiers.find(lower);
    if (it == modifiers.end())
        return std::nullopt;
    return it->second;
}

// Gives the key's one spelling, whichever alias was used: "esc" and "Escape" both give "Escape",
// and "comma" gives the same "," as the character itself. A lone byte that is a blank, a control
// character or not ASCII names no key.
std::optional<std::string> keyNamed(std::string_view part)
{
    if (part.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(part[0]);
        if (c >= 'a' && c <= 'z')
            return std::string(1, char(c - 'a' + 'A'));
        if (c > 0x20 && c < 0x7f) // letters, digits and punctuation stand for themselves
            return std::string(1, char(c));
        return std::nullopt;
    }
    const std::string lower = lowerCase(part);
    // Function keys, F1 to F24. A lone "f" was taken as a letter above, and "f01" falls through to
    // the table, which does not hold it.
    if (lower.size() >= 2 && lower[0] == 'f' &&
        std::all_of(lower.begin() + 1, lower.end(), [](char c) { return c >= '0' && c <= '9'; }) && lower[1] != '0') {
        const int number = std::stoi(lower.substr(1));
        if (number >= 1 && number <= 24)
            return "F" + std::to_string(number);
        return std::nullopt;
    }
    static const std::map<std::string, std::string> named = {
        {"space", "Space"},         {"enter", "Enter"},         {"return", "Enter"},
        {"tab", "Tab"},             {"escape", "Escape"},       {"esc", "Escape"},
        {"backspace", "Backspace"}, {"delete", "Delete"},       {"del", "Delete"},
        {"insert", "Insert"},       {"home", "Home"},           {"end", "End"},
        {"pageup", "PageUp"},       {"pagedown", "PageDown"},   {"arrowup", "ArrowUp"},
        {"up", "ArrowUp"},          {"arrowdown", "ArrowDown"}, {"down", "ArrowDown"},
        {"arrowleft", "ArrowLeft"}, {"left", "ArrowLeft"},      {"arrowright", "ArrowRight"},
        {"right", "ArrowRight"},    {"comma", ","},             {"period", "."},
        {"slash", "/"},             {"semicolon", ";"},         {"quote", "'"},
        {"bracketleft", "["},       {"bracketright", "]"},      {"backslash", "\\"},
        {"minus", "-"},             {"equal", "="},             {"backquote", "`"},
        {"plus", "+"},
    };
    const auto it = named.find(lower);
    if (it == named.end())
        return std::nullopt;
    return it->second;
}

// Splits at "+"; a closing "++" (or a lone "+") is the plus key itself: "Ctrl++".
std::vector<std::string_view> partsOf(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t plus = text.find('+'); plus != std::string_view::npos; plus = text.find('+', start)) {
        parts.push_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    parts.push_back(text.substr(start));
    // "Ctrl++" splits into "Ctrl", "" and "", and a lone "+" into "" and "": the two empty parts
    // at the end become one "+". "Ctrl+" has just one empty part there and keeps it, which the
    // caller refuses. The views point into the caller's text, or to the literal here.
    if (parts.size() >= 2 && trimmed(parts.back()).empty() && trimmed(parts[parts.size() - 2]).empty()) {
        parts.pop_back();
        parts.back() = "+";
    }
    return parts;
}

} // namespace

KeyCombo parseAccelerator(std::string_view text)
{
    const auto invalid = [&](const std::string &reason) {
        return CommandError("invalid shortcut \"" + std::string(text) + "\": " + reason);
    };
    KeyCombo combo;
    std::optional<std::string> key;
    for (const std::string_view raw : partsOf(text)) {
        const std::string_view part = trimmed(raw);
        // Blank text arrives as a single empty part and gets the clearer message; "Ctrl++A" is
        // refused for the gap in its middle.
        if (part.empty())
            throw invalid(trimmed(text).empty() ? "it names no key" : "empty part");
        if (const auto modifier = modifierNamed(lowerCase(part))) {
            // Naming a modifier twice, or by two aliases, sets the same bit again and does no
            // harm.
            combo.modifiers |= *modifier;
            continue;
        }
        const auto named = keyNamed(part);
        if (!named)
            throw invalid("unknown key \"" + std::string(part) + "\"");
        // Even the same key twice is refused: "A+A" names two.
        if (key)
            throw invalid("it names two keys, \"" + *key + "\" and \"" + *named + "\"");
        key = *named;
    }
    // Reached with modifiers alone, such as "Ctrl+Alt".
    if (!key)
        throw invalid("it names no key");
    combo.key = *key;
    return combo;
}

} // namespace vellumine::host
