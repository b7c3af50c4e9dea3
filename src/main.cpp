#include "lib/run.h"

int main(int argc, char **argv)
{
    return vellumine::lib::run(argc, argv);
}
