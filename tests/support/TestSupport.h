#pragma once

// Small helpers shared by test programs: a scratch directory, whole-file
// reads and writes, and running a program, directly or through the shell.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sarnith::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test, read-only parts included.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &tag = "test");
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::filesystem::path &path() const { return FPath; }
    std::filesystem::path operator/(const std::string &name) const { return FPath / name; }

private:
    std::filesystem::path FPath;
};

std::string readFile(const std::filesystem::path &path);
void writeFile(const std::filesystem::path &path, const std::string &bytes);

// What a directory holds, name by name, to compare before and after: a
// regular file's bytes (of one over 1 MiB, a sparse one, its size), "(link)"
// for a symbolic link (never followed), "(other)" for anything else.
std::map<std::string, std::string> snapshot(const std::filesystem::path &directory);

struct CommandResult {
    int status = -1; // exit code, or -1 when the command did not exit normally
    std::string out;
    std::string err;

    // Both streams, standard output first.
    std::string output() const { return out + err; }
};

// Runs the program `argv[0]` (a path, or a name looked up along PATH) with
// the arguments `argv`, no shell in between, in `directory` (the current one
// when empty) under the C.UTF-8 locale, standard input from /dev/null,
// capturing standard output and error apart. A `fileSizeLimit` other than 0
// caps the files the program writes (RLIMIT_FSIZE; a write past it fails
// with EFBIG), a limit root cannot bypass.
CommandResult runProgram(const std::vector<std::string> &argv, const std::filesystem::path &directory = {},
                         std::uint64_t fileSizeLimit = 0);

// Runs `command` through /bin/sh, otherwise as runProgram does.
CommandResult runCommand(const std::string &command, const std::filesystem::path &directory = {});

// Single-quotes a word for the shell.
std::string shellQuote(const std::string &word);

} // namespace sarnith::test
