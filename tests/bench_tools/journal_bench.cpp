// `scripts/bench storing`, the journal of copies not yet stored as copies come: what each copy costs
// the watcher thread that reads it and the process in all, how soon it is on disk, and the bytes
// written per copy, at 20 copies a second with the list page storing each a moment after it is sent
// and with the page stalled; then 20 MB copies, and copies as fast as they come. Medians unless
// named p95.

#include "listener/change_delivery.h"
#include "listener/change_journal.h"
#include "listener/unstored_journal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace vellumine::listener;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(std::max(0.0, std::ceil(fraction * double(samples.size())) - 1));
    return samples[std::min(index, samples.size() - 1)];
}

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

nlohmann::json copyOf(std::size_t textBytes, int n)
{
    std::string text = "copied text " + std::to_string(n) + " ";
    text.resize(std::max(text.size(), textBytes), 'x');
    return {{"type", "text"}, {"content", std::move(text)}, {"copy_time", 1'800'000'000'000 + n}};
}

// The list page: answers each change it was sent STORE_AFTER later; never, when stalled.
class Page {
public:
    explicit Page(ChangeDelivery &delivery, std::chrono::milliseconds storeAfter, bool stalled)
        : delivery_(delivery), storeAfter_(storeAfter), stalled_(stalled), thread_([this] { run(); })
    {
    }
    ~Page()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ChangeDelivery::Send send = [this](nlohmann::json payload) {
        if (stalled_)
            return;
        std::lock_guard lock(mutex_);
        sent_.push_back({Clock::now() + storeAfter_, payload["change_id"].get<std::uint64_t>()});
        changed_.notify_all();
    };

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return done_ || !sent_.empty(); });
            if (done_)
                return;
            const auto [at, id] = sent_.front();
            if (changed_.wait_until(lock, at, [this] { return done_; }))
                continue;
            sent_.pop_front();
            lock.unlock();
            delivery_.stored(id);
            lock.lock();
        }
    }

    ChangeDelivery &delivery_;
    const std::chrono::milliseconds storeAfter_;
    const bool stalled_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> sent_;
    bool done_ = false;
    std::thread thread_;
};

struct Round {
    std::vector<double> deliverUs; // on the watcher thread
    std::vector<double> onDiskMs;  // from its read to its line written
    double cpuUsPerCopy = 0;
    double bytesPerCopy = 0;
    double elapsedMs = 0; // from the first copy to the journal closed
};

// COUNT copies of TEXT_BYTES, EVERY apart (zero: as fast as they go).
Round round(const std::filesystem::path &folder, int count, std::size_t textBytes, std::chrono::milliseconds every,
            std::chrono::milliseconds storeAfter, bool stalled, bool journaled = true, bool watchDisk = false)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Round result;
    ChangeDelivery delivery;
    auto journal = std::make_shared<ChangeJournal>(journalPath(folder, 1));
    if (journaled)
        delivery.keepIn(journal);
    std::vector<nlohmann::json> copies;
    for (int n = 0; n < count; ++n)
        copies.push_back(copyOf(textBytes, n));
    {
        Page page(delivery, storeAfter, stalled);
        delivery.open(page.send);
        const double cpuFrom = cpuMs();
        const auto start = Clock::now();
        for (int n = 0; n < count; ++n) {
            std::this_thread::sleep_until(start + every * n);
            const std::uint64_t before = journal->bytesWritten();
            const auto read = Clock::now();
            delivery.deliver(std::move(copies[n]), page.send);
            result.deliverUs.push_back(msSince(read) * 1e3);
            if (journaled && watchDisk) {
                while (journal->bytesWritten() == before && msSince(read) < 10'000)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                result.onDiskMs.push_back(msSince(read));
            }
        }
        // Every answer in.
        while (!stalled && delivery.unstoredCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        delivery.close();
        delivery.finish(std::chrono::seconds(60));
        result.cpuUsPerCopy = (cpuMs() - cpuFrom) * 1e3 / count;
        result.elapsedMs = msSince(start);
    }
    result.bytesPerCopy = double(journal->bytesWritten()) / count;
    return result;
}

void print(const char *key, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", key, value, unit);
}

} // namespace

int main()
{
    const auto folder = std::filesystem::temp_directory_path() / ("vellumine-journal-bench-" + std::to_string(::getpid()));
    using std::chrono::milliseconds;
    // At 20 a second for ten seconds: a 200-character text, each stored 100 ms after it was sent.
    const Round paced = round(folder, 200, 200, milliseconds(50), milliseconds(100), false);
    // Again, watching for each line to be written (which costs time of its own).
    const Round watched = round(folder, 200, 200, milliseconds(50), milliseconds(100), false, true, true);
    // The delivery alone, as before copies were written as they came.
    const Round bare = round(folder, 200, 200, milliseconds(50), milliseconds(100), false, false);
    print("delivery_without_journal_watcher_us_per_copy", percentile(bare.deliverUs, 0.5), "us");
    print("delivery_without_journal_cpu_us_per_copy_at_20_per_s", bare.cpuUsPerCopy, "us");
    print("journal_watcher_us_per_copy", percentile(paced.deliverUs, 0.5), "us");
    print("journal_watcher_p95_us_per_copy", percentile(paced.deliverUs, 0.95), "us");
    print("journal_on_disk_after_read_ms", percentile(watched.onDiskMs, 0.5), "ms");
    print("journal_on_disk_after_read_p95_ms", percentile(watched.onDiskMs, 0.95), "ms");
    print("journal_cpu_us_per_copy_at_20_per_s", paced.cpuUsPerCopy, "us");
    print("journal_bytes_per_copy_at_20_per_s", paced.bytesPerCopy, "bytes");
    // The same with the page stalled: every copy stays in the journal.
    const Round stalled = round(folder, 200, 200, milliseconds(50), milliseconds(0), true);
    print("journal_bytes_per_copy_at_20_per_s_page_stalled", stalled.bytesPerCopy, "bytes");
    // Five 20 MB copies two seconds apart (a stalled page keeps them on disk).
    const Round largeBare = round(folder, 5, 20'000'000, milliseconds(2000), milliseconds(0), true, false);
    print("delivery_without_journal_20mb_copy_watcher_ms", percentile(largeBare.deliverUs, 0.5) / 1e3, "ms");
    const Round large = round(folder, 5, 20'000'000, milliseconds(2000), milliseconds(0), true, true, true);
    print("journal_20mb_copy_watcher_ms", percentile(large.deliverUs, 0.5) / 1e3, "ms");
    print("journal_20mb_copy_on_disk_after_read_ms", percentile(large.onDiskMs, 0.5), "ms");
    // 20,000 copies as fast as they go, each stored as it is sent.
    const Round flat = round(folder, 20'000, 200, milliseconds(0), milliseconds(0), false);
    print("journal_copies_per_s_flat_out", 20'000 / (flat.elapsedMs / 1e3), "copies/s");
    print("journal_cpu_us_per_copy_flat_out", flat.cpuUsPerCopy, "us");
    std::filesystem::remove_all(folder);
    return 0;
}
