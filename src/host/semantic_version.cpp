/*
 * Reads version text strictly and orders the results by precedence. parse() cuts the build
 * metadata and then the pre-release off the end, so that what remains must be three plain numbers;
 * a fault in any section gives nullopt, not a partly filled version. The comparison relies on
 * parse() having refused leading zeros in numeric pre-release identifiers. It leaves the build
 * list out, and equality with it: "1.0.0+a" equals "1.0.0+b".
 */
#include "host/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace vellumine::host {

namespace {

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// "0" passes but "01" does not; a number beyond 64 bits fails in from_chars instead of wrapping
// round.
std::optional<std::uint64_t> parseNumber(std::string_view text)
{
    if (!isDigits(text) || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// An empty part fails isIdentifier, which covers empty text and a leading, trailing or doubled
// dot. parse() sets the flag for pre-releases only: "01" is refused there but kept in build
// metadata.
std::optional<std::vector<std::string>> parseIdentifiers(std::string_view text, bool numericMustBeCanonical)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!isIdentifier(part))
            return std::nullopt;
        if (numericMustBeCanonical && isDigits(part) && part.size() > 1 && part.front() == '0')
            return std::nullopt;
        parts.emplace_back(part);
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

std::string joined(const std::vector<std::string> &parts)
{
    std::string text;
    for (const auto &part : parts) {
        if (!text.empty())
            text += '.';
        text += part;
    }
    return text;
}

// Numbers order before words. Two numbers compare by length first, then digit by digit, so that
// long ones need no conversion that could overflow: "9" is below "10" because it is shorter.
std::strong_ordering compareIdentifier(const std::string &a, const std::string &b)
{
    const bool aNumeric = isDigits(a), bNumeric = isDigits(b);
    if (aNumeric && bNumeric) {
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    SemanticVersion version;
    // The plus is looked for first because build identifiers may hold hyphens: in "1.2.3+a-b" the
    // dash would otherwise start a pre-release.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        auto build = parseIdentifiers(text.substr(plus + 1), false);
        if (!build)
            return std::nullopt;
        version.build = std::move(*build);
        text = text.substr(0, plus);
    }
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = parseIdentifiers(text.substr(dash + 1), true);
        if (!pre)
            return std::nullopt;
        version.preRelease = std::move(*pre);
        text = text.substr(0, dash);
    }
    const std::size_t first = text.find('.');
    const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos)
        return std::nullopt;
    const auto major = parseNumber(text.substr(0, first));
    const auto minor = parseNumber(text.substr(first + 1, second - first - 1));
    const auto patch = parseNumber(text.substr(second + 1));
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string SemanticVersion::toString() const
{
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!preRelease.empty())
        text += "-" + joined(preRelease);
    if (!build.empty())
        text += "+" + joined(build);
    return text;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion &other) const
{
    if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0)
        return c;
    // false orders below true, so the side that has identifiers is the lower one; two releases
    // come out equal.
    if (preRelease.empty() || other.preRelease.empty())
        return preRelease.empty() <=> other.preRelease.empty();
    const std::size_t common = std::min(preRelease.size(), other.preRelease.size());
    for (std::size_t i = 0; i < common; ++i)
        if (auto c = compareIdentifier(preRelease[i], other.preRelease[i]); c != 0)
            return c;
    // With all shared identifiers equal the longer list is higher: "1.0.0-rc" is below
    // "1.0.0-rc.1".
    return preRelease.size() <=> other.preRelease.size();
}

} // namespace vellumine::host
