#pragma once

#include <chrono>
#include <thread>

namespace vellumine::test_support {

// Waits until DONE holds, looking every few milliseconds; the bound only catches a hang. Answers
// whether it held.
template <class Done> bool waitUntil(Done done, std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace vellumine::test_support
