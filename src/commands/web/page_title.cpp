#include "commands/web/page_title.h"

#include <array>

namespace vellumine::commands::web {

namespace {

constexpr std::string_view kOpening = "<title>";
constexpr std::string_view kClosing = "</title>";

// White_Space outside ASCII, in UTF-8: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
constexpr std::array<std::string_view, 19> kWideWhiteSpace = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool isAsciiWhiteSpace(char c)
{
    return (c >= '\t' && c <= '\r') || c == ' ';
}

// The length of the white-space character that TEXT starts with, or 0.
std::size_t leadingWhiteSpace(std::string_view text)
{
    if (!text.empty() && isAsciiWhiteSpace(text.front()))
        return 1;
    for (const std::string_view space : kWideWhiteSpace)
        if (text.starts_with(space))
            return space.size();
    return 0;
}

// The length of the white-space character that TEXT ends with, or 0. In valid UTF-8 a suffix that
// spells a whole character is that character.
std::size_t trailingWhiteSpace(std::string_view text)
{
    if (!text.empty() && isAsciiWhiteSpace(text.back()))
        return 1;
    for (const std::string_view space : kWideWhiteSpace)
        if (text.ends_with(space))
            return space.size();
    return 0;
}

} // namespace

std::string_view trimWhiteSpace(std::string_view text)
{
    while (const std::size_t length = leadingWhiteSpace(text))
        text.remove_prefix(length);
    while (const std::size_t length = trailingWhiteSpace(text))
        text.remove_suffix(length);
    return text;
}

void TitleSearch::append(std::string_view text)
{
    if (closed_)
        return;
    if (!opened_) {
        before_.append(text);
        const std::size_t opening = before_.find(kOpening);
        if (opening == std::string::npos) {
            // Keep only what could still begin the marker.
            if (before_.size() >= kOpening.size())
                before_.erase(0, before_.size() - (kOpening.size() - 1));
            return;
        }
        opened_ = true;
        inside_ = before_.substr(opening + kOpening.size());
        before_.clear();
    } else {
        inside_.append(text);
    }
    // The marker may straddle two chunks: look again at the last bytes already searched.
    const std::size_t from = searchedInside_ >= kClosing.size() ? searchedInside_ - (kClosing.size() - 1) : 0;
    const std::size_t closing = inside_.find(kClosing, from);
    if (closing == std::string::npos) {
        searchedInside_ = inside_.size();
        return;
    }
    closed_ = true;
    inside_.resize(closing);
}

std::optional<std::string> TitleSearch::title() const
{
    if (!closed_)
        return std::nullopt;
    return std::string(trimWhiteSpace(inside_));
}

std::optional<std::string> findPageTitle(std::string_view text)
{
    TitleSearch search;
    search.append(text);
    return search.title();
}

} // namespace vellumine::commands::web
