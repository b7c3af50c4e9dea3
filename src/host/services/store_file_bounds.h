#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace vellumine::host {

// What a store file may be, for the reader and the writer alike: what one of them refuses, the
// other does too, so that nothing is saved that the next start would set aside.

// Store files hold settings: a file larger than this is refused unread and set aside, and a change
// that would make the file larger is refused.
inline constexpr std::uint64_t kMaxStoreFileBytes = 64ull << 20;

// Levels of brackets in a file, its own object counted: a store holds flat settings, and the
// indented writer would turn a few kilobytes of brackets into a file of hundreds of megabytes.
inline constexpr int kMaxStoreNesting = 256;

// Whether a bracket that opens inside DEPTH others (the file's own object opens inside none) is
// one a store file may hold.
constexpr bool storeMayNest(int depth)
{
    return depth < kMaxStoreNesting;
}

// How many brackets VALUE's deepest bracket opens inside, VALUE itself standing inside DEPTH;
// DEPTH - 1 when VALUE holds none. Walks without recursion, however deep VALUE is.
int deepestBracket(const nlohmann::json &value, int depth);

// "larger than 64 MiB", for every text about the size bound.
std::string largerThanTheBound();

// "nest deeper than 256 levels", for every text about the nesting bound.
std::string deeperThanTheBound();

} // namespace vellumine::host
