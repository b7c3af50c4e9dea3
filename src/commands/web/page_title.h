#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumine::commands::web {

// Finds the text between the first "<title>" and the next "</title>" (exact, case-sensitive) in
// UTF-8 text that arrives in chunks. Only what follows the opening marker is kept.
class TitleSearch {
public:
    void append(std::string_view text);
    // The closing marker has arrived: more text cannot change the answer.
    bool closed() const { return closed_; }
    // The text between the markers without its outer white space; nothing unless closed.
    std::optional<std::string> title() const;

private:
    std::string before_; // the tail that may hold the start of "<title>"
    std::string inside_; // after "<title>"
    std::size_t searchedInside_ = 0;
    bool opened_ = false;
    bool closed_ = false;
};

// The title of a whole decoded page, or nothing when either marker is missing.
std::optional<std::string> findPageTitle(std::string_view text);

} // namespace vellumine::commands::web
