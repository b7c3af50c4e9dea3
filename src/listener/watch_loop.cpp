#include "listener/watch_loop.h"

#include "host/log.h"

#include <thread>

namespace vellumine::listener {

void clipboardWatchThread(ListenerWatch watch)
{
    host::logInfo("vellumine_lib::listener", "开始监听剪贴板变化...");
    if (!watch.updates || !watch.updates->open()) {
        host::logError("vellumine_lib::listener", "无法监听剪贴板变化");
        if (watch.onFailure)
            watch.onFailure();
        return;
    }
    while (!watch.stopRequested->load()) {
        switch (watch.updates->poll()) {
        case platform::ClipboardUpdateSource::Poll::Update:
            watch.handler->handleClipboardChange();
            break;
        case platform::ClipboardUpdateSource::Poll::None:
            std::this_thread::sleep_for(watch.idleWait);
            break;
        case platform::ClipboardUpdateSource::Poll::Failed:
            host::logError("vellumine_lib::listener", "读取剪贴板消息失败");
            if (watch.onFailure)
                watch.onFailure();
            return;
        }
    }
}

} // namespace vellumine::listener
