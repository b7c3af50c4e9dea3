#pragma once

namespace vellumine::i18n {

class JsonObjectWriter;
struct Pages;
struct Tray;

// Append the `pages` and `tray` members to the object their record's writer has open.
void serialize_pages_field(JsonObjectWriter &object, const Pages &pages);
void serialize_tray_field(JsonObjectWriter &object, const Tray &tray);

} // namespace vellumine::i18n
