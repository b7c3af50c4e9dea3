/*
 * Reads a JSON record described by a RecordShape, leaving the members' values to the caller's
 * callback. readRecord picks the object or array form from the first byte, and each form ends with
 * the reader's matching closing step. Syntax errors fail where they are met, while a repeated or
 * missing field or a short array goes through failShape first. The callback must consume exactly
 * one value, because the loops go on from there with a comma or the end.
 */
#include "i18n/record_reader.h"

#include "i18n/json_error.h"

#include <string>
#include <vector>

namespace vellumine::i18n {

namespace msg = json_message;

namespace {

// Looks past the record's end as its closing step would, then fails with the record's own error:
// that error wins over whatever the closing step finds.
[[noreturn]] void failShape(JsonReader &reader, void (JsonReader::*closingStep)(), const std::string &message)
{
    try {
        (reader.*closingStep)();
    } catch (const JsonError &) {
    }
    reader.fail(message);
}

void readObjectForm(JsonReader &reader, const RecordShape &shape, const std::function<void(std::size_t)> &readMember)
{
    // Indexed like shape.members; it serves to find repeated members and, after the loop, missing
    // ones.
    std::vector<bool> present(shape.members.size(), false);
    bool first = true;
    for (;;) {
        auto byte = reader.peekNonBlank();
        if (byte == '}')
            break;
        if (!byte)
            reader.fail(msg::kEofWhileParsingObject);
        if (!first) {
            if (*byte != ',')
                reader.fail(msg::kExpectedObjectCommaOrEnd);
            reader.eat();
            byte = reader.peekNonBlank();
            if (!byte)
                reader.fail(msg::kEofWhileParsingValue);
            // A closing brace is accepted by the check at the top of the loop, but not after a
            // comma: `{"id":"a",}` fails here.
            if (*byte == '}')
                reader.fail(msg::kTrailingComma);
        }
        first = false;
        if (*byte != '"')
            reader.fail(msg::kKeyMustBeAString);
        reader.eat();
        const std::string key = reader.readStringBody();
        const auto member = visitMember(shape, key);
        // Only members of the shape are tracked, so an unknown key may occur any number of times.
        if (member && present[*member])
            failShape(reader, &JsonReader::endObject, "duplicate field `" + key + "`");
        reader.expectColon();
        if (member) {
            readMember(*member);
            present[*member] = true;
        } else {
            reader.skipValue();
        }
    }
    // Checked in shape order, so of several missing members the first in that order is named: an
    // empty object read as a Tray reports `settings`.
    for (std::size_t i = 0; i < present.size(); ++i)
        if (!present[i])
            failShape(reader, &JsonReader::endObject, "missing field `" + std::string(shape.members[i]) + "`");
    reader.endObject();
}

void readArrayForm(JsonReader &reader, const RecordShape &shape, const std::function<void(std::size_t)> &readMember)
{
    for (std::size_t i = 0; i < shape.members.size(); ++i) {
        auto byte = reader.peekNonBlank();
        // Here i equals the number of values already read: `["a","b"]` read as a PluginLanguage
        // arrives with i at 2 and reports "invalid length 2, expected struct PluginLanguage with 3
        // elements".
        if (byte == ']')
            failShape(reader, &JsonReader::endArray,
                      "invalid length " + std::to_string(i) + ", expected " + std::string(shape.lengthText));
        if (!byte)
            reader.fail(msg::kEofWhileParsingList);
        if (i > 0) {
            if (*byte != ',')
                reader.fail(msg::kExpectedListCommaOrEnd);
            reader.eat();
            byte = reader.peekNonBlank();
            if (!byte)
                reader.fail(msg::kEofWhileParsingValue);
            if (*byte == ']')
                reader.fail(msg::kTrailingComma);
        }
        readMember(i);
    }
    // No more values are read than the shape has members; whatever follows them is left to
    // endArray.
    reader.endArray();
}

} // namespace

std::optional<std::size_t> visitMember(const RecordShape &shape, std::string_view key)
{
    for (std::size_t i = 0; i < shape.members.size(); ++i)
        if (shape.members[i] == key)
            return i;
    return std::nullopt;
}

void readRecord(JsonReader &reader, const RecordShape &shape, const std::function<void(std::size_t)> &readMember)
{
    // The opening byte is kept because it still has to pick the form after eat() has moved past
    // it.
    const auto start = reader.peekNonBlank();
    if (!start)
        reader.fail(msg::kEofWhileParsingValue);
    if (*start != '{' && *start != '[')
        reader.failInvalidType(shape.expecting);
    reader.enterNesting();
    reader.eat();
    if (*start == '{')
        readObjectForm(reader, shape, readMember);
    else
        readArrayForm(reader, shape, readMember);
    reader.leaveNesting();
}

} // namespace vellumine::i18n
