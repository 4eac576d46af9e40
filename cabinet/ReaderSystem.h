#pragma once

#include <mspack.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace sarnith::cabinet {

// libmspack reads and writes through this table of callbacks. Ours differs
// from the library's stdio default in three ways: a cabinet can begin at an
// offset inside its file (a program with a cabinet appended), the library may
// write only the one output file the reader handed it, and its warnings are
// collected for the error text instead of going to stderr.
struct ReaderSystem {
    mspack_system base; // first member: libmspack hands back this pointer
    std::string windowPath;
    off_t windowBase = 0;
    // The cabinet at windowPath is this open file, never looked up by name.
    int windowFd = -1;
    std::string outputPath;
    int outputFd = -1;
    int lastErrno = 0;
    std::vector<std::string> messages;

    ReaderSystem();
};

} // namespace sarnith::cabinet
