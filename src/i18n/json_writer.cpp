#include "i18n/json_writer.h"

namespace vellumine::i18n {

namespace {

std::string compact(const nlohmann::json &value)
{
    // Texts from the reader are valid UTF-8; anything else is replaced rather than failing the answer.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

void writeJsonString(std::string &out, std::string_view text)
{
    out += compact(nlohmann::json(std::string(text)));
}

void writeJsonValue(std::string &out, const nlohmann::json &value)
{
    out += compact(value);
}

JsonObjectWriter::JsonObjectWriter(std::string &out) : out_(out)
{
    out_ += '{';
}

std::string &JsonObjectWriter::member(std::string_view key)
{
    if (hasMembers_)
        out_ += ',';
    hasMembers_ = true;
    writeJsonString(out_, key);
    out_ += ':';
    return out_;
}

void JsonObjectWriter::stringMember(std::string_view key, std::string_view text)
{
    writeJsonString(member(key), text);
}

void JsonObjectWriter::finish()
{
    out_ += '}';
}

} // namespace vellumine::i18n
