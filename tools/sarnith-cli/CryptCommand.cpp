#include "Commands.h"

#include <cstdio>

int runEncryptCommand(int, char **)
{
    std::fputs("sarnith-cli: encrypt is not built yet\n", stderr);
    return 1;
}

int runDecryptCommand(int, char **)
{
    std::fputs("sarnith-cli: decrypt is not built yet\n", stderr);
    return 1;
}
