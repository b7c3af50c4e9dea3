#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace vellumine::host {

// When a window's page is loaded again after its render process ended (a crash, the out-of-memory
// killer, a kill): at once the first time, then after a growing pause while it keeps ending. Past
// the last pause it is left alone until it gets another round: a page that ends at every load would
// otherwise take a core and flood the log. Ends count as in a row while each comes within kInARow
// of the one before it.
class PageRevival {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::array<std::chrono::milliseconds, 3> kPauses{
        std::chrono::milliseconds(0), std::chrono::milliseconds(1000), std::chrono::milliseconds(3000)};
    static constexpr std::chrono::seconds kInARow{60};

    // The page's render process ended at NOW: the pause before the page loads again, or nothing when
    // it is left alone.
    std::optional<std::chrono::milliseconds> ended(Clock::time_point now);
    // Ends in a row so far, the last one included.
    std::size_t endsInARow() const { return inARow_; }
    bool givenUp() const { return givenUp_; }
    // The user asks for the window again: its page gets a round of its own.
    void startAgain();

private:
    std::size_t inARow_ = 0;
    std::optional<Clock::time_point> lastEnd_;
    bool givenUp_ = false;
};

} // namespace vellumine::host
