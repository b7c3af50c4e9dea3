/*
 * Runs one clipboard watch from opening its update source to its end. Handler work goes through
 * guarded, so an exception there is logged and the loop carries on, while a source that cannot
 * open or fails a poll calls onFailure and ends the watch. The stop flag is read once per pass, so
 * handler work under way finishes first.
 */
#include "listener/watch_loop.h"

#include "host/log.h"


namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";

// Whatever the handler did, the watch goes on with the next update.
template <class Work> void guarded(Work work)
{
    try {
        work();
    } catch (const std::exception &error) {
        host::logError(kTarget, std::string("处理剪贴板变化失败: ") + error.what());
    } catch (...) {
        host::logError(kTarget, "处理剪贴板变化失败");
    }
}

} // namespace

void clipboardWatchThread(ListenerWatch watch)
{
    host::logInfo(kTarget, "开始监听剪贴板变化...");
    // A missing source counts as one that cannot open. The handler and the stop flag are used
    // without a check, so both must be set.
    if (!watch.updates || !watch.updates->open()) {
        host::logError(kTarget, "无法监听剪贴板变化");
        if (watch.onFailure)
            watch.onFailure();
        return;
    }
    guarded([&] { watch.handler->tidyPictureFolder(); });
    while (!watch.stopRequested->load()) {
        switch (watch.updates->poll()) {
        case platform::ClipboardUpdateSource::Poll::Update:
            guarded([&] { watch.handler->handleClipboardChange(); });
            break;
        case platform::ClipboardUpdateSource::Poll::None:
            // Only when no newer update waits: that one would replace the unanswered copy.
            guarded([&] { watch.handler->retryUnansweredRead(); });
            watch.updates->waitForUpdate(watch.idleWait);
            break;
        case platform::ClipboardUpdateSource::Poll::Failed:
            host::logError(kTarget, "读取剪贴板消息失败");
            if (watch.onFailure)
                watch.onFailure();
            return;
        }
    }
}

} // namespace vellumine::listener
