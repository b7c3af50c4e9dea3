#pragma once

#include "host/bridge_transport.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vellumine::host {

// Long strings (a copied text of megabytes) travel between the host and a page outside the JSON of
// the web channel, as their own text (see bridge_transport.h): writing and reading them as JSON
// costs far more than the copy, on the GUI thread and in the page alike.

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
