#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumine::commands::plugin {

// Where a package entry goes inside the plugin's folder.
struct EntryPlace {
    enum class Verdict { Place, Skip, Refuse } verdict = Verdict::Place;
    std::vector<std::string> components; // for Place: never empty, no "", "." or ".."
};

// Splits NAME at "/" and "\". Empty names and the bare separators are skipped; absolute names
// (a leading separator), drive names ("C:x") and any ".." are refused, whether or not they would
// climb out, since a package has no reason to hold them.
EntryPlace placeEntry(std::string_view name);

} // namespace vellumine::commands::plugin
