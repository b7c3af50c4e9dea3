#pragma once

#include "platform/clipboard_backend.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace vellumine::platform {

// What a fake clipboard holds; shared by the backends a test hands out.
struct FakeClipboardContents {
    std::mutex mutex;
    std::optional<std::vector<std::string>> files;
    std::optional<std::string> text;
    std::optional<ClipboardImage> image;
    // Whether the owner marks its copy secret (reading the mark counts as no read of the content).
    bool secret = false;
    // The read named by `problemAt` gives up with it; the reads before it find what is held.
    enum class Read { Files, Text, Image, Mark };
    std::optional<ReadProblem> problem;
    Read problemAt = Read::Files;
    // Runs as a read meets the problem: a silent owner costs the reader its patience.
    std::function<void()> whileProblem;
    // Runs after every read of the content, as another copy could come meanwhile.
    std::function<void()> afterRead;
    int reads = 0;
    bool refuseWrites = false;
};

// A clipboard in memory for tests: writes replace everything, as on a real clipboard.
class FakeClipboardBackend : public ClipboardBackend {
public:
    explicit FakeClipboardBackend(std::shared_ptr<FakeClipboardContents> contents) : contents_(std::move(contents)) {}

    ClipboardRead<std::vector<std::string>> readFileList() override;
    ClipboardRead<std::string> readText() override;
    ClipboardRead<ClipboardImage> readImage() override;
    ClipboardRead<bool> readSecretMark() override;
    bool writeText(const std::string &text) override;
    bool writeFileList(const std::vector<std::string> &paths) override;

private:
    template <class T> ClipboardRead<T> read(FakeClipboardContents::Read which, const std::optional<T> &held);

    std::shared_ptr<FakeClipboardContents> contents_;
};

// Updates that a test raises by hand.
struct FakeUpdates {
    std::atomic_int pending{0};
    std::atomic_bool failToOpen{false};
    std::atomic_bool failPoll{false};
    std::atomic_int opened{0};
};

class FakeUpdateSource : public ClipboardUpdateSource {
public:
    explicit FakeUpdateSource(std::shared_ptr<FakeUpdates> updates) : updates_(std::move(updates)) {}

    bool open() override;
    Poll poll() override;
    // The whole time, as a watcher with nothing to wake it.
    void waitForUpdate(std::chrono::milliseconds timeout) override;

private:
    std::shared_ptr<FakeUpdates> updates_;
};

} // namespace vellumine::platform
