#pragma once

#include "listener/image_utils.h"
#include "listener/read_retry.h"
#include "platform/clipboard_backend.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vellumine::listener {

// What the change handler needs of the application.
struct HandlerContext {
    std::function<void(const nlohmann::json &payload)> broadcast; // clipboard-change to every window
    SettingReader settings;                                        // settings.json, read at the moment
    std::string dataFolder;
    std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
    std::function<ReadRetrySchedule::Clock::time_point()> steadyNow = ReadRetrySchedule::Clock::now;
};

// Reacts to one clipboard update on the watcher thread: a file list first, else text, else an
// image (saved as a JPEG only while `enableImageSave` is true), and broadcasts what it found.
// A copy whose owner did not answer is read again later, until a newer update replaces it.
class ClipboardChangeHandler {
public:
    ClipboardChangeHandler(HandlerContext app, std::unique_ptr<platform::ClipboardBackend> clipboard);

    void handleClipboardChange();
    // Reads the unanswered copy again when its time has come; the watcher calls it when idle.
    void retryUnansweredRead();

private:
    struct UnansweredRead {
        platform::ReadProblem silence;
        ReadRetrySchedule schedule;
    };
    // Reads the change and broadcasts what it holds; the owner's silence is handed back.
    std::optional<platform::ReadProblem> readChange();

    HandlerContext app_;
    std::unique_ptr<platform::ClipboardBackend> clipboard_;
    std::optional<UnansweredRead> unanswered_;
};

// The payload texts, keys in sorted order.
nlohmann::json filePayload(const std::vector<std::string> &paths);
nlohmann::json textPayload(const std::string &text);
nlohmann::json imagePayload(const std::string &path);

} // namespace vellumine::listener
