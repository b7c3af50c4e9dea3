/*
 * Reads a language record from JSON and writes it back. A name's position in kMembers is the index
 * that the switch in deserialize acts on, and serialize repeats the same order by hand, so the
 * three must change together.
 */
#include "i18n/language_config.h"

#include "i18n/byte_source.h"
#include "i18n/json_writer.h"
#include "i18n/record_fields.h"

#include <array>

namespace vellumine::i18n {

namespace {

constexpr std::array<std::string_view, 4> kMembers = {"id", "name", "uiLocale", "pages"};

} // namespace

const RecordShape &LanguageConfig::shape()
{
    static const RecordShape shape{"struct LanguageConfig", "struct LanguageConfig with 4 elements", kMembers};
    return shape;
}

LanguageConfig LanguageConfig::deserialize(JsonReader &reader)
{
    LanguageConfig config;
    readRecord(reader, shape(), [&](std::size_t index) {
        switch (index) {
        case 0: config.id = reader.readString(); break;
        case 1: config.name = reader.readString(); break;
        case 2: config.uiLocale = reader.readString(); break;
        // Index 3 is pages; a fifth name in kMembers would land here too unless it gets a case of
        // its own.
        default: config.pages = Pages::deserialize(reader); break;
        }
    });
    return config;
}

void LanguageConfig::serialize(std::string &out) const
{
    JsonObjectWriter object(out);
    object.stringMember("id", id);
    object.stringMember("name", name);
    object.stringMember("uiLocale", uiLocale);
    serialize_pages_field(object, pages);
    object.finish();
}

LanguageConfig read_language_config(LanguageFile file)
{
    FileByteSource source(file.fd());
    JsonReader reader(source);
    LanguageConfig config = LanguageConfig::deserialize(reader);
    // deserialize reads just the one record, so text after it would go unnoticed without this
    // check.
    reader.expectEnd();
    return config;
}

} // namespace vellumine::i18n
