/*
 * Reads and writes the label sections of a language by index. A key's position in kMembers selects
 * the member pointer in kSections, and index 12, one past the last pointer, is the tray, which has
 * its own type and is handled apart. deserialize, section and serialize all rely on the two tables
 * keeping the same order.
 */
#include "i18n/pages.h"

#include "i18n/json_writer.h"
#include "i18n/record_fields.h"

#include <array>

namespace vellumine::i18n {

namespace {

// The first twelve names match kSections one by one, for example "list" at index 2 and
// &Pages::list; "tray" must stay last, at kTrayIndex.
constexpr std::array<std::string_view, 13> kMembers = {
    "settings", "themeEditor", "list",    "itemEditor",  "itemSearch", "tags", "about",
    "updater",  "preview",     "pluginStore", "pluginView", "plugins",    "tray"};

nlohmann::json Pages::*const kSections[Pages::kSectionCount] = {
    &Pages::settings, &Pages::themeEditor, &Pages::list,        &Pages::itemEditor,
    &Pages::itemSearch, &Pages::tags,      &Pages::about,       &Pages::updater,
    &Pages::preview,  &Pages::pluginStore, &Pages::pluginView,  &Pages::plugins};

} // namespace

const RecordShape &Pages::shape()
{
    static const RecordShape shape{"struct Pages", "struct Pages with 13 elements", kMembers};
    return shape;
}

std::string_view Pages::expecting()
{
    return shape().expecting;
}

std::optional<std::size_t> Pages::visit_field(std::string_view key)
{
    return visitMember(shape(), key);
}

const nlohmann::json *Pages::section(std::string_view name) const
{
    const auto index = visit_field(name);
    // The tray index has to be turned away before the lookup, as kSections has no entry 12.
    if (!index || *index == kTrayIndex)
        return nullptr;
    return &(this->*kSections[*index]);
}

Tray Pages::next_tray(JsonReader &reader)
{
    return Tray::deserialize(reader);
}

Pages Pages::deserialize(JsonReader &reader)
{
    Pages pages;
    readRecord(reader, shape(), [&](std::size_t index) {
        if (index == kTrayIndex)
            pages.tray = next_tray(reader);
        else
            pages.*kSections[index] = reader.readValue();
    });
    return pages;
}

void Pages::serialize(std::string &out) const
{
    JsonObjectWriter object(out);
    for (std::size_t i = 0; i < kSectionCount; ++i)
        writeJsonValue(object.member(kMembers[i]), this->*kSections[i]);
    // Written after the loop, the tray comes out thirteenth, as in kMembers.
    serialize_tray(object);
    object.finish();
}

void Pages::serialize_tray(JsonObjectWriter &object) const
{
    serialize_tray_field(object, tray);
}

} // namespace vellumine::i18n
