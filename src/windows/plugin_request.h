#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace vellumine::windows {

// The document a plugin reads on its standard input: {"cmd":CMD,"payload":PAYLOAD}, compact UTF-8,
// the members of every object in byte order of their names, nothing after the closing brace.
std::string pluginRequestDocument(const std::string &cmd, const nlohmann::json &payload);

// ROOT/ID/rust/NAME, without doubling a "/" that ROOT already ends with.
std::string pluginExecutablePath(const std::filesystem::path &root, const std::string &id, const std::string &name);

// What a plugin answered: its output from the first "{" to the last "}" when that span exists,
// else the whole output, without white space at either end.
std::string_view extractJsonObject(std::string_view output);

} // namespace vellumine::windows
