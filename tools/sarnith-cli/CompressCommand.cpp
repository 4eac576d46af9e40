#include "Commands.h"

#include <cstdio>

int runCompressCommand(int, char **)
{
    std::fputs("sarnith-cli: compress is not built yet\n", stderr);
    return 1;
}
