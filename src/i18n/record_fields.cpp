/*
 * Writes each key through the open object writer, then lets the record append its own JSON to the
 * text member() returns.
 */
#include "i18n/record_fields.h"

#include "i18n/json_writer.h"
#include "i18n/pages.h"
#include "i18n/tray.h"

namespace vellumine::i18n {

void serialize_pages_field(JsonObjectWriter &object, const Pages &pages)
{
    pages.serialize(object.member("pages"));
}

void serialize_tray_field(JsonObjectWriter &object, const Tray &tray)
{
    tray.serialize(object.member("tray"));
}

} // namespace vellumine::i18n
