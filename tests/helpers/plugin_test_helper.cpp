// A stand-in plugin executable for the runner's tests. What it does is chosen by the name it was
// started under (the last component of argv[0]), since the runner passes no arguments. Like a real
// plugin, every mode but closes_stdin reads its request first: one that ended before the runner
// had written it would fail the write instead of answering.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string readAll(int fd)
{
    std::string data;
    char buffer[65536];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, std::size_t(count));
    return data;
}

void writeAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t count = write(fd, data.data() + done, data.size() - done);
        if (count <= 0)
            std::exit(90);
        done += std::size_t(count);
    }
}

std::string jsonText(const char *value)
{
    if (!value)
        return "null";
    std::string out = "\"";
    for (const char *c = value; *c; ++c) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + "\"";
}

// Leaves its process id where the test can find it, to see later that the runner reaped it.
void notePid()
{
    const char *folder = std::getenv("VELLUMINE_DATA_DIR");
    if (!folder)
        return;
    if (FILE *file = std::fopen((std::string(folder) + "/helper.pid").c_str(), "w")) {
        std::fprintf(file, "%d", int(getpid()));
        std::fclose(file);
    }
}

std::string openDescriptors()
{
    std::string list;
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return list;
    const int own = dirfd(folder);
    while (const dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        list += (list.empty() ? "" : ",") + std::string(entry->d_name);
    }
    closedir(folder);
    return list;
}

std::string probe(int argc)
{
    struct sigaction pipeAction {};
    sigaction(SIGPIPE, nullptr, &pipeAction);
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    int blockedCount = 0;
    for (int signal = 1; signal < NSIG; ++signal)
        blockedCount += sigismember(&blocked, signal) == 1;
    readAll(0);
    return "{\"arguments\":" + std::to_string(argc - 1) + ",\"descriptors\":\"" + openDescriptors() +
           "\",\"sigpipeDefault\":" + (pipeAction.sa_handler == SIG_DFL ? "true" : "false") +
           ",\"blockedSignals\":" + std::to_string(blockedCount) +
           ",\"dataDir\":" + jsonText(std::getenv("VELLUMINE_DATA_DIR")) +
           ",\"identifier\":" + jsonText(std::getenv("VELLUMINE_IDENTIFIER")) +
           ",\"logs\":" + jsonText(std::getenv("VELLUMINE_LOGS")) +
           ",\"inherited\":" + jsonText(std::getenv("PLUGIN_TEST_INHERITED")) + "}";
}

// Leaves a child behind that holds the plugin's output pipes open, notes both ids, answers and
// ends. With NEW_SESSION the child leaves the plugin's process group first. The ids are noted
// once the child is set up and the answer is written, the child's last.
int answerAndLeaveAChild(bool newSession)
{
    readAll(0);
    int ready[2];
    if (pipe(ready) != 0)
        return 91;
    const pid_t child = fork();
    if (child < 0)
        return 91;
    if (child == 0) {
        if (newSession)
            setsid();
        writeAll(ready[1], "x");
        for (;;)
            pause();
    }
    // It ends by itself once it has answered, whatever reaches its group meanwhile.
    signal(SIGTERM, SIG_IGN);
    char byte;
    if (read(ready[0], &byte, 1) != 1)
        return 92;
    writeAll(1, "{}");
    notePid();
    if (const char *folder = std::getenv("VELLUMINE_DATA_DIR")) {
        if (FILE *file = std::fopen((std::string(folder) + "/child.pid").c_str(), "w")) {
            std::fprintf(file, "%d", int(child));
            std::fclose(file);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *slash = std::strrchr(argv[0], '/');
    const std::string mode = slash ? slash + 1 : argv[0];

    // Installed from a package under the runner's usual name, it echoes.
    if (mode == "echo" || mode.ends_with("_plugin")) {
        writeAll(1, readAll(0));
    } else if (mode == "probe") {
        writeAll(1, probe(argc));
    } else if (mode == "chatty") {
        readAll(0);
        writeAll(1, "starting up\n{\"ok\":true}\n");
    } else if (mode == "two_objects") {
        readAll(0);
        writeAll(1, "{\"a\":1} {\"b\":2}\n");
    } else if (mode == "bare_word") {
        readAll(0);
        writeAll(1, "  ready \t\n");
    } else if (mode == "brace_before") {
        readAll(0);
        writeAll(1, " } then { \n");
    } else if (mode == "silent") {
        readAll(0);
    } else if (mode == "exit3") {
        readAll(0);
        writeAll(1, "{}");
        writeAll(2, "something broke\n");
        return 3;
    } else if (mode == "bad_stderr") {
        readAll(0);
        writeAll(2, "bad \xff byte");
        return 2;
    } else if (mode == "terminated") {
        readAll(0);
        raise(SIGTERM);
    } else if (mode == "flood") {
        // Both outputs fill their pipes before any input is read.
        writeAll(2, std::string(1 << 20, 'e'));
        writeAll(1, std::string(1 << 20, 'o'));
        const std::string input = readAll(0);
        writeAll(1, "{\"read\":" + std::to_string(input.size()) + "}");
    } else if (mode == "bad_utf8") {
        readAll(0);
        writeAll(1, "{\"a\":\"\xff\"}");
    } else if (mode == "closes_stdin") {
        close(0);
        notePid();
        writeAll(1, "{}");
    } else if (mode == "over_cap") {
        readAll(0);
        notePid();
        const std::string block(1 << 20, 'o');
        for (int i = 0; i < 17; ++i)
            writeAll(1, block);
        writeAll(1, "{}");
    } else if (mode == "hang") {
        notePid();
        for (;;)
            pause();
    } else if (mode == "ignores_term") {
        signal(SIGTERM, SIG_IGN);
        notePid();
        for (;;)
            pause();
    } else if (mode == "background_child") {
        return answerAndLeaveAChild(false);
    } else if (mode == "escaping_child") {
        return answerAndLeaveAChild(true);
    } else {
        writeAll(2, "unknown mode " + mode + "\n");
        return 64;
    }
    return 0;
}
