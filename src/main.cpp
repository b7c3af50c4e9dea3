#include "lib/env_file.h"
#include "lib/run.h"
#include "platform/freed_memory.h"

#include <csignal>

int main(int argc, char **argv)
{
    vellumine::platform::keepFreedMemorySmall();
    // A closed pipe on a redirected standard output must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Before anything reads the environment; a missing or broken file changes nothing.
    const auto refusals = vellumine::lib::loadEnvironmentFile();
    return vellumine::lib::run(argc, argv, refusals);
}
