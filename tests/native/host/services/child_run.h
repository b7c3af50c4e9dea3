#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace vellumine::test {

struct ChildRun {
    std::string output; // what the child's body answered
    int exitCode = -1;  // the child's exit status, or -1 when it did not exit by itself
};

namespace detail {

struct StartedChild {
    pid_t pid = -1;
    int output = -1;
};

inline StartedChild startChild(const std::function<std::string()> &body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return {};
    }
    if (child == 0) {
        ::close(channel[0]);
        std::string answer;
        int code = 0;
        try {
            answer = body();
        } catch (const std::exception &failure) {
            answer = failure.what();
            code = 70;
        } catch (...) {
            code = 70;
        }
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t written = ::write(channel[1], answer.data() + done, answer.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            done += std::size_t(written);
        }
        ::_exit(code);
    }
    ::close(channel[1]);
    return {child, channel[0]};
}

inline ChildRun finishChild(const StartedChild &started)
{
    if (started.pid < 0)
        return {"(no child)", -1};
    ChildRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(started.output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.output.append(buffer, std::size_t(got));
    }
    ::close(started.output);
    int status = 0;
    while (::waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace detail

// Runs BODY in a forked child and answers what it returned with the child's exit status. What the
// child changes (a mount, a limit, its peak memory) stays its own. BODY may end the child early with
// ::_exit(code); one that throws ends it with 70 and the exception's text as its output.
inline ChildRun runInChild(const std::function<std::string()> &body)
{
    return detail::finishChild(detail::startChild(body));
}

// Runs BODY(0) ... BODY(COUNT - 1) in as many children at the same time, as runInChild runs one.
inline std::vector<ChildRun> runInChildren(int count, const std::function<std::string(int)> &body)
{
    std::vector<detail::StartedChild> started;
    for (int index = 0; index < count; ++index)
        started.push_back(detail::startChild([&body, index] { return body(index); }));
    std::vector<ChildRun> runs;
    for (const auto &child : started)
        runs.push_back(detail::finishChild(child));
    return runs;
}

// The pid of a process that has ended (and that no new process has taken yet, as far as a test
// needs to know).
inline pid_t endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child;
}

} // namespace vellumine::test
