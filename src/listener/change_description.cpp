/*
 * Sizes and describes clipboard changes, counting only string fields, so a malformed payload gives
 * 0 bytes or type "?".
 */
#include "listener/change_description.h"

namespace vellumine::listener {

namespace {

// Empty when the payload is no object or the field is absent or not a string.
std::string stringField(const nlohmann::json &payload, const char *key)
{
    const auto field = payload.is_object() ? payload.find(key) : payload.end();
    return field != payload.end() && field->is_string() ? field->get<std::string>() : std::string();
}

} // namespace

std::size_t changeBytes(const nlohmann::json &payload)
{
    // Bytes, not characters, summed over both fields: content "abc" and file_path "/a/b" give 7.
    std::size_t bytes = 0;
    for (const char *key : {"content", "file_path"})
        if (const auto field = payload.find(key); field != payload.end() && field->is_string())
            bytes += field->get_ref<const std::string &>().size();
    return bytes;
}

std::string describeChange(const nlohmann::json &payload)
{
    std::string type = stringField(payload, "type");
    if (type.empty())
        type = "?";
    // An image without a path falls through to the byte count.
    if (type == "image" && payload.contains("file_path"))
        return "type image, saved as " + stringField(payload, "file_path");
    return "type " + type + ", " + std::to_string(changeBytes(payload)) + " bytes";
}

} // namespace vellumine::listener
