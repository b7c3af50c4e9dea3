#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vellumine::host {

// Long strings (a copied text of megabytes) travel between the host and a page outside the JSON
// of the web channel, as their own UTF-8 or UTF-16 text: writing and reading them as JSON costs
// far more than the copy, on the GUI thread and in the page alike.

// A string of at least this many bytes (UTF-16 units in a page) is a long one; a JSON text of more
// is held for the page to fetch (HeldMessages) instead of going through the channel.
constexpr qsizetype kLargeBytes = 64 * 1024;
// A page fetches a long string in parts of at most this many bytes, each read in a task of its own.
constexpr qsizetype kPartBytes = 1024 * 1024;
// A page sends a long argument in pieces of at most this many UTF-16 units, each behind
// kPieceLead, which the host drops: the channel takes a byte-order mark from the start of a string
// it carries, so no piece's own first character may stand there.
constexpr qsizetype kPieceUnits = 64 * 1024;
constexpr char16_t kPieceLead = u'+';

struct LongString {
    std::string pointer;            // JSON pointer of its place
    std::vector<QByteArray> parts;  // its UTF-8 text, cut between characters
};

// A JSON value as its JSON text with every long string left out (null in its place), and the
// long strings with their places.
struct SplitJson {
    QByteArray json;
    std::vector<LongString> longStrings;

    // Too large for the channel: it goes by fetch.
    bool isLarge() const { return !longStrings.empty() || json.size() > kLargeBytes; }
};

SplitJson splitLongStrings(const nlohmann::json &value);

// Puts TEXTS back into VALUE at POINTERS, each a place that holds null; false when a pointer does
// not name such a place.
bool placeLongStrings(nlohmann::json &value, const std::vector<std::string> &pointers, std::vector<std::string> texts);

} // namespace vellumine::host
