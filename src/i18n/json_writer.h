#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vellumine::i18n {

// Compact JSON, as the front end receives the language records: no blanks between tokens; in
// strings only quote, backslash and control characters escaped (\b \t \n \f \r, else \u00xx);
// every other character, non-ASCII included, as its UTF-8 bytes.
void writeJsonString(std::string &out, std::string_view text);
// Object members come out in ascending byte order of their keys, as they are held.
void writeJsonValue(std::string &out, const nlohmann::json &value);

// An object being written member by member, in the order the caller gives; nlohmann would sort them.
class JsonObjectWriter {
public:
    explicit JsonObjectWriter(std::string &out);

    // Starts a member: a comma unless it is the first, the key, a colon. The caller writes the value.
    std::string &member(std::string_view key);
    void stringMember(std::string_view key, std::string_view text);
    void finish();

private:
    std::string &out_;
    bool hasMembers_ = false;
};

} // namespace vellumine::i18n
