/*
 * Measures how deep a JSON value's brackets go and words the refusals for stores past the size and
 * nesting bounds.
 */
#include "host/services/store_file_bounds.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vellumine::host {

// The value's own bracket counts as depth: [[1]] gives 1 from 0 and 2 from 1, while a plain number
// gives depth - 1. The explicit stack keeps deep input from exhausting the call stack.
int deepestBracket(const nlohmann::json &value, int depth)
{
    int deepest = depth - 1;
    std::vector<std::pair<const nlohmann::json *, int>> waiting{{&value, depth}};
    while (!waiting.empty()) {
        const auto [current, at] = waiting.back();
        waiting.pop_back();
        if (!current->is_structured())
            continue;
        deepest = std::max(deepest, at);
        for (const auto &inner : *current)
            if (inner.is_structured())
                waiting.emplace_back(&inner, at + 1);
    }
    return deepest;
}

std::string largerThanTheBound()
{
    return "larger than " + std::to_string(kMaxStoreFileBytes >> 20) + " MiB";
}

std::string deeperThanTheBound()
{
    return "nest deeper than " + std::to_string(kMaxStoreNesting) + " levels";
}

} // namespace vellumine::host
