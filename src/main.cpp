#include "lib/env_file.h"
#include "lib/run.h"

int main(int argc, char **argv)
{
    // Before anything reads the environment; a missing or broken file changes nothing.
    vellumine::lib::loadEnvironmentFile();
    return vellumine::lib::run(argc, argv);
}
