/*
 * Turns a language file of plugin labels into a PluginLanguage: the file's descriptor feeds a byte
 * source, the source a JSON reader, and the record reader calls back with the index of each member
 * to read.
 */
#include "i18n/plugin_language.h"

#include "i18n/byte_source.h"

#include <array>

namespace vellumine::i18n {

namespace {

// The order is shared with the switch in deserialize: index 2, `locale`, is its default branch.
constexpr std::array<std::string_view, 3> kMembers = {"id", "pluginId", "locale"};

} // namespace

const RecordShape &PluginLanguage::shape()
{
    static const RecordShape shape{"struct PluginLanguage", "struct PluginLanguage with 3 elements", kMembers};
    return shape;
}

PluginLanguage PluginLanguage::deserialize(JsonReader &reader)
{
    PluginLanguage plugin;
    readRecord(reader, shape(), [&](std::size_t index) {
        switch (index) {
        case 0: plugin.id = reader.readString(); break;
        case 1: plugin.pluginId = reader.readString(); break;
        default: plugin.locale = reader.readValue(); break;
        }
    });
    return plugin;
}

PluginLanguage read_plugin_language(LanguageFile file)
{
    FileByteSource source(file.fd());
    JsonReader reader(source);
    PluginLanguage plugin = PluginLanguage::deserialize(reader);
    reader.expectEnd();
    return plugin;
}

} // namespace vellumine::i18n
