/*
 * Takes the long strings out of a JSON value, and puts such strings back into one. On the way out,
 * each string of at least kLargeBytes leaves a null behind and is kept with the JSON pointer of
 * its place, its text cut into parts. On the way in, each text has to find a null at its pointer.
 */
#include "host/large_strings.h"

namespace vellumine::host {

namespace {

using nlohmann::json;

// Escapes a key for use in a JSON pointer: "a/b~c" becomes "a~1b~0c". One pass over the key keeps
// the "~" of a fresh "~1" from being escaped again.
std::string pointerToken(const std::string &key)
{
    std::string token;
    for (const char c : key) {
        if (c == '~')
            token += "~0";
        else if (c == '/')
            token += "~1";
        else
            token += c;
    }
    return token;
}

// TEXT in parts of at most kPartBytes, each cut before the first byte of a character.
std::vector<QByteArray> utf8Parts(const std::string &text)
{
    std::vector<QByteArray> parts;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + std::size_t(kPartBytes));
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to a first
        // byte: a three-byte character that begins one byte before the limit makes the part one
        // byte shorter. The bound start + 1 leaves at least one byte in each part, so the outer
        // loop ends even on text that is not UTF-8.
        while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        parts.push_back(QByteArray(text.data() + start, qsizetype(end - start)));
        start = end;
    }
    return parts;
}

// VALUE without its long strings, which go to OUT.
json withoutLongStrings(const json &value, const std::string &pointer, std::vector<LongString> &out)
{
    switch (value.type()) {
    case json::value_t::string: {
        const auto &text = value.get_ref<const std::string &>();
        if (text.size() < std::size_t(kLargeBytes))
            return value;
        // A null that was in the value before looks the same in the text; only the pointers in OUT
        // tell which nulls stand for strings. A long second element under "items" gets "/items/1",
        // and a value that is itself a long string gets "".
        out.push_back({pointer, utf8Parts(text)});
        return nullptr;
    }
    case json::value_t::object: {
        json copy = json::object();
        for (const auto &[key, member] : value.items())
            copy[key] = withoutLongStrings(member, pointer + "/" + pointerToken(key), out);
        return copy;
    }
    case json::value_t::array: {
        json copy = json::array();
        for (std::size_t i = 0; i < value.size(); ++i)
            copy.push_back(withoutLongStrings(value[i], pointer + "/" + std::to_string(i), out));
        return copy;
    }
    default:
        return value;
    }
}

bool hasLongString(const json &value)
{
    // Has to use the same limit as withoutLongStrings, or a long string would stay in the JSON
    // text.
    if (value.is_string())
        return value.get_ref<const std::string &>().size() >= std::size_t(kLargeBytes);
    if (value.is_structured())
        for (const auto &member : value)
            if (hasLongString(member))
                return true;
    return false;
}

QByteArray jsonText(const json &value)
{
    // By default dump throws on invalid UTF-8; with replace it writes the replacement character
    // instead.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace

SplitJson splitLongStrings(const json &value)
{
    SplitJson split;
    // Most values hold none: no copy for them.
    if (!hasLongString(value))
        split.json = jsonText(value);
    else
        split.json = jsonText(withoutLongStrings(value, "", split.longStrings));
    return split;
}

// A false return can leave VALUE partly filled, as the texts before the failing one are already in
// place.
bool placeLongStrings(json &value, const std::vector<std::string> &pointers, std::vector<std::string> texts)
{
    if (pointers.size() != texts.size())
        return false;
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        try {
            const json::json_pointer place(pointers[i]);
            // Asking for null also turns down a pointer listed twice, whose place holds a string
            // by then. A malformed pointer throws and ends in the catch below.
            if (!value.contains(place) || !value.at(place).is_null())
                return false;
            value.at(place) = std::move(texts[i]);
        } catch (const json::exception &) {
            return false;
        }
    }
    return true;
}

} // namespace vellumine::host
