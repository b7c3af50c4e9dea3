#include "listener/file_list_json.h"

#include <cstdio>

namespace vellumine::listener {

namespace {

void appendEscaped(std::string &out, const std::string &text)
{
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
}

} // namespace

std::string fileListJson(const std::vector<std::string> &paths)
{
    std::string out = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '"';
        appendEscaped(out, paths[i]);
        out += '"';
    }
    return out + "]";
}

} // namespace vellumine::listener
