/*
 * Builds the array text by hand, a comma before each path but the first; no paths give "[]".
 */
#include "listener/file_list_json.h"

#include "utils/json_string.h"

namespace vellumine::listener {

std::string fileListJson(const std::vector<std::string> &paths)
{
    std::string out = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            out += ',';
        utils::appendJsonString(out, paths[i]);
    }
    return out + "]";
}

} // namespace vellumine::listener
