#pragma once

// Helpers shared by the reader, stub and lister tests: a scratch directory,
// running a command, cabinets made by gcab and cabinets written by hand.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testcab {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed afterwards.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &tag);
    ~ScratchDir();
    const fs::path &path() const { return FPath; }
    fs::path operator/(const std::string &name) const { return FPath / name; }

private:
    fs::path FPath;
};

struct RunResult {
    int status = -1; // exit code, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs `command` through /bin/sh in `directory` (current one when empty).
RunResult run(const std::string &command, const fs::path &directory = {});

// Single-quotes a word for the shell.
std::string quote(const std::string &word);

std::string readFile(const fs::path &path);
void writeFile(const fs::path &path, const std::string &bytes);

// Deterministic bytes that MSZIP compresses a little but not to nothing.
std::string sampleBytes(std::size_t size, unsigned seed);

// One file of a hand-written cabinet: the name as stored bytes, DOS fields.
struct HandFile {
    std::string name;
    std::string data;
    int year = 2001, month = 2, day = 3, hour = 4, minute = 5, second = 6;
    std::uint16_t attributes = 0x20;
};

// An uncompressed single-folder cabinet, every field written here byte by
// byte, data blocks of at most 32 KiB without checksums.
std::string handCabinet(const std::vector<HandFile> &files, std::uint16_t setId = 0);

} // namespace testcab
