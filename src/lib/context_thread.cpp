/*
 * Runs the context build on a second thread with a larger stack and hands the result back by
 * value. A job record on the caller's stack carries the assets in and the context or a failure
 * flag out. The join comes before the first read of the record, so it needs no lock.
 */
#include "lib/context_thread.h"

#include "lib/generated_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace vellumine::lib {

namespace {

constexpr std::size_t kContextStackSize = 8u * 1024u * 1024u;

struct ContextJob {
    const host::FrontEndAssets *assets;
    std::optional<host::ApplicationContext> result;
    bool failed = false;
};

void *contextCreationThread(void *argument)
{
    auto *job = static_cast<ContextJob *>(argument);
    try {
        generatedContext(job->result, *job->assets);
    } catch (const std::exception &) {
        // An exception leaving a thread's start function would terminate the process, so it goes
        // back as a flag instead.
        job->failed = true;
    }
    return nullptr;
}

[[noreturn]] void failStart(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(101);
}

} // namespace

host::ApplicationContext createContextOnThread(const host::FrontEndAssets &assets)
{
    ContextJob job{&assets, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackSize);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, &contextCreationThread, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // pthread_create returns its error code and does not promise to set errno.
        const std::string message = std::string("unable to create thread with 8MiB stack: ") + std::strerror(error);
        failStart(message.c_str());
    }
    pthread_setname_np(thread, "generated-ctx");
    pthread_join(thread, nullptr);
    if (job.failed || !job.result)
        failStart("the generated context panicked during creation");
    return std::move(*job.result);
}

} // namespace vellumine::lib
