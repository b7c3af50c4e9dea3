/*
 * Searches text arriving in chunks for a title, moving from before the opening marker, to inside
 * it, to closed. Each append does only the step its state calls for, and a single chunk may pass
 * through them all.
 */
#include "commands/web/page_title.h"

#include "utils/utf8_text.h"

namespace vellumine::commands::web {

namespace {

constexpr std::string_view kOpening = "<title>";
constexpr std::string_view kClosing = "</title>";

} // namespace

void TitleSearch::append(std::string_view text)
{
    if (closed_)
        return;
    if (!opened_) {
        before_.append(text);
        const std::size_t opening = before_.find(kOpening);
        if (opening == std::string::npos) {
            // Keep only what could still begin the marker.
            if (before_.size() >= kOpening.size())
                before_.erase(0, before_.size() - (kOpening.size() - 1));
            return;
        }
        opened_ = true;
        // The rest of this chunk may already hold the closing marker, so control goes on to the
        // search below.
        inside_ = before_.substr(opening + kOpening.size());
        before_.clear();
    } else {
        inside_.append(text);
    }
    // The marker may straddle two chunks: look again at the last bytes already searched.
    const std::size_t from = searchedInside_ >= kClosing.size() ? searchedInside_ - (kClosing.size() - 1) : 0;
    // With 20 bytes searched, the search restarts at 13: seven bytes may be an unfinished marker
    // of eight.
    const std::size_t closing = inside_.find(kClosing, from);
    if (closing == std::string::npos) {
        searchedInside_ = inside_.size();
        return;
    }
    closed_ = true;
    // Drops the marker and everything after it.
    inside_.resize(closing);
}

std::optional<std::string> TitleSearch::title() const
{
    if (!closed_)
        return std::nullopt;
    return std::string(utils::trimWhiteSpace(inside_));
}

std::optional<std::string> findPageTitle(std::string_view text)
{
    TitleSearch search;
    search.append(text);
    return search.title();
}

} // namespace vellumine::commands::web
