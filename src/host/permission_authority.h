#pragma once

#include "config/command_grants.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host {

// One admission of a command: which window labels it admits, from local content only, and the
// command-scope number it hands to the command, if any.
struct GrantEntry {
    std::optional<std::uint64_t> scope;
    std::vector<std::string> windowPatterns;
};

// Who calls: the window's label and whether its page is the program's own content.
struct Caller {
    std::string windowLabel;
    bool localContent = false;
};

// Decides which framework and service commands ("plugin:NAME|COMMAND") a page may call.
class PermissionAuthority {
public:
    explicit PermissionAuthority(std::span<const config::GrantRow> rows);

    // The grant entries that admit the call; empty when the call is refused.
    std::vector<GrantEntry> admit(std::string_view key, const Caller &caller) const;

    // The program's own commands are not looked up for local content; remote content gets none.
    bool admitsOwnCommand(const Caller &caller) const { return caller.localContent && !appCommandCheck_; }

    std::size_t keyCount() const { return rows_.size(); }
    std::size_t entryCount() const;

private:
    std::span<const config::GrantRow> rows_;
    bool appCommandCheck_ = false;
};

// Glob over a label: "*" any run of characters, "?" one character.
bool labelMatches(std::string_view pattern, std::string_view label);

} // namespace vellumine::host
