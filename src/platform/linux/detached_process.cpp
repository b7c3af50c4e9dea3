/*
 * Spawns programs in sessions of their own and collects their exit status so that none is left a
 * zombie. The three public starts share the spawn and the wait and differ in who waits: a
 * background thread, a background thread the caller listens to for a while, or the caller itself.
 */
#include "platform/linux/detached_process.h"

#include "platform/children_environment.h"
#include "platform/linux/spawn_attributes.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace vellumine::platform {

namespace {

// The child's id, or -1 with ERROR set.
pid_t startInOwnSession(const std::string &program, const std::vector<std::string> &arguments, std::string *error)
{
    // By convention the first argument is the program itself. The array borrows the strings'
    // memory and must end with a null pointer, as must the environment below.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    // Must stay alive until the spawn call returns, since envp points into its strings.
    std::vector<std::string> environment = environmentForChildren();
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    SpawnAttributes attributes(POSIX_SPAWN_SETSID);
    SpawnFileActions actions;
    pid_t pid = -1;
    const int failure = ::posix_spawnp(&pid, program.c_str(), actions.closingTheRest(), attributes.get(), argv.data(), envp.data());
    // posix_spawnp returns the error number instead of setting errno.
    if (failure != 0) {
        if (error)
            *error = std::strerror(failure);
        return -1;
    }
    return pid;
}

// An exit with code 3 gives 3, an end by SIGKILL (9) gives -9. A wait interrupted by a signal is
// resumed; another failure of waitpid gives -1.
int waitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

bool startDetachedProcess(const std::string &program, const std::vector<std::string> &arguments, std::string *error)
{
    const pid_t pid = startInOwnSession(program, arguments, error);
    if (pid < 0)
        return false;
    // Nothing waits for the child's answer, but it must not stay a zombie while this program runs.
    std::thread([pid] { waitForExit(pid); }).detach();
    return true;
}

WatchedStart startDetachedProcessWatched(const std::string &program, const std::vector<std::string> &arguments,
                                         std::chrono::milliseconds within, std::string *error)
{
    const pid_t pid = startInOwnSession(program, arguments, error);
    if (pid < 0)
        return {};
    // Shared with the thread because that may outlive this call when the program runs on; a
    // promise on the stack would be gone by the time it is set.
    auto ended = std::make_shared<std::promise<int>>();
    std::future<int> exitCode = ended->get_future();
    std::thread([pid, ended] { ended->set_value(waitForExit(pid)); }).detach();
    // Running out of time is no failure: the start is reported without an exit code, and the
    // thread goes on waiting to reap the child.
    if (exitCode.wait_for(within) != std::future_status::ready)
        return {true, std::nullopt};
    return {true, exitCode.get()};
}

std::optional<int> runProcessToEnd(const std::string &program, const std::vector<std::string> &arguments,
                                   std::string *error)
{
    const pid_t pid = startInOwnSession(program, arguments, error);
    if (pid < 0)
        return std::nullopt;
    // Blocks the caller without a time limit.
    return waitForExit(pid);
}

} // namespace vellumine::platform
