/*
 * Reads and writes the tray menu's labels as JSON, driven by two parallel tables of member names
 * and field pointers. When reading, the record reader reports an index that picks the field to
 * fill; when writing, the same tables give the members and their order. The built-in labels pass
 * through the same parser, so that text must stay valid JSON with every member present.
 */
#include "i18n/tray.h"

#include "i18n/byte_source.h"
#include "i18n/json_writer.h"

#include <array>

namespace vellumine::i18n {

namespace {

constexpr std::array<std::string_view, 6> kMembers = {"settings", "checkUpdate", "about",
                                                      "restart",  "exit",        "clipboardMonitor"};

// Entry i must be the field that kMembers[i] names. Reordering one table alone would still compile
// and parse, but put texts under the wrong labels.
std::string Tray::*const kFields[] = {&Tray::settings, &Tray::checkUpdate, &Tray::about,
                                      &Tray::restart,  &Tray::exit,        &Tray::clipboardMonitor};

} // namespace

// Kept as the text it has always been, members in their own order.
const std::string_view kBuiltInTrayLabels = "{\n"
                                            "                \"settings\": \"设置\",\n"
                                            "                \"clipboardMonitor\": \"剪贴板监听\",\n"
                                            "                \"checkUpdate\": \"检查更新\",\n"
                                            "                \"about\": \"关于\",\n"
                                            "                \"restart\": \"重启\",\n"
                                            "                \"exit\": \"退出\"\n"
                                            "            }";

const RecordShape &Tray::shape()
{
    // The count in the length text is written by hand and has to follow the size of kMembers.
    static const RecordShape shape{"struct Tray", "struct Tray with 6 elements", kMembers};
    return shape;
}

std::optional<std::size_t> Tray::visit_field(std::string_view key)
{
    return visitMember(shape(), key);
}

Tray Tray::deserialize(JsonReader &reader)
{
    Tray tray;
    readRecord(reader, shape(), [&](std::size_t index) { tray.*kFields[index] = reader.readString(); });
    return tray;
}

void Tray::serialize(std::string &out) const
{
    JsonObjectWriter object(out);
    for (std::size_t i = 0; i < kMembers.size(); ++i)
        object.stringMember(kMembers[i], this->*kFields[i]);
    object.finish();
}

Tray parse_tray_labels(std::string_view text)
{
    TextByteSource source(text);
    JsonReader reader(source);
    Tray tray = Tray::deserialize(reader);
    reader.expectEnd();
    return tray;
}

} // namespace vellumine::i18n
