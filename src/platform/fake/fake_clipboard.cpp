/*
 * Plays the clipboard and its update source from state shared with the test. The three content
 * reads go through one template that takes the lock, raises a planned problem or copies what is
 * held, and then runs the test's hook. Writes swap the whole contents under the same lock. Updates
 * are a separate atomic counter that poll takes down by one at a time.
 */
#include "platform/fake/fake_clipboard.h"

#include <thread>

namespace vellumine::platform {

template <class T>
ClipboardRead<T> FakeClipboardBackend::read(FakeClipboardContents::Read which, const std::optional<T> &held)
{
    std::unique_lock lock(contents_->mutex);
    // Counted before the problem check, so a read that gives up counts too.
    ++contents_->reads;
    if (contents_->problem && contents_->problemAt == which) {
        // Runs with the mutex held: this callback must not lock it or call the backend.
        if (contents_->whileProblem)
            contents_->whileProblem();
        return *contents_->problem;
    }
    // Copied before the hook runs, so a copy made by afterRead shows up in the next read, not in
    // this one.
    ClipboardRead<T> found = held ? ClipboardRead<T>(*held) : ClipboardRead<T>(std::nullopt);
    if (contents_->afterRead) {
        // Unlocked so that the hook can itself write to the clipboard.
        lock.unlock();
        contents_->afterRead();
    }
    return found;
}

ClipboardRead<std::vector<std::string>> FakeClipboardBackend::readFileList()
{
    // The field goes in by reference and is looked at only once read holds the lock.
    return read(FakeClipboardContents::Read::Files, contents_->files);
}

ClipboardRead<std::string> FakeClipboardBackend::readText()
{
    return read(FakeClipboardContents::Read::Text, contents_->text);
}

ClipboardRead<ClipboardImage> FakeClipboardBackend::readImage()
{
    return read(FakeClipboardContents::Read::Image, contents_->image);
}

ClipboardRead<bool> FakeClipboardBackend::readSecretMark()
{
    std::lock_guard lock(contents_->mutex);
    if (contents_->problem && contents_->problemAt == FakeClipboardContents::Read::Mark) {
        if (contents_->whileProblem)
            contents_->whileProblem();
        return *contents_->problem;
    }
    return contents_->secret;
}

bool FakeClipboardBackend::writeText(const std::string &text)
{
    std::lock_guard lock(contents_->mutex);
    if (contents_->refuseWrites)
        return false;
    // A refused write returns before this, leaving the old contents whole.
    contents_->files.reset();
    contents_->image.reset();
    contents_->secret = false;
    contents_->text = text;
    return true;
}

bool FakeClipboardBackend::writeFileList(const std::vector<std::string> &paths)
{
    std::lock_guard lock(contents_->mutex);
    if (contents_->refuseWrites || paths.empty())
        return false;
    contents_->text.reset();
    contents_->image.reset();
    contents_->secret = false;
    contents_->files = paths;
    return true;
}

bool FakeUpdateSource::open()
{
    // Failed attempts are counted as well.
    ++updates_->opened;
    return !updates_->failToOpen;
}

ClipboardUpdateSource::Poll FakeUpdateSource::poll()
{
    // A planned failure comes before waiting updates and leaves their count as it is.
    if (updates_->failPoll)
        return Poll::Failed;
    // A failed exchange reloads pending, so the loop tries again with the current count and stops
    // at zero. With 2 pending, two polls answer Update and the third None.
    int pending = updates_->pending.load();
    while (pending > 0)
        if (updates_->pending.compare_exchange_weak(pending, pending - 1))
            return Poll::Update;
    return Poll::None;
}

void FakeUpdateSource::waitForUpdate(std::chrono::milliseconds timeout)
{
    std::this_thread::sleep_for(timeout);
}

} // namespace vellumine::platform
