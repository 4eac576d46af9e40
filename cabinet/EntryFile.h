#pragma once

#include "cabinet/CabinetReader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace sarnith::platform {
class ReplacingFile;
}

namespace sarnith::cabinet {

// The steps of writing one entry's file, shared by CabinetReader::extract and
// the extraction's writer threads so that both make the same file and fail
// with the same messages. Each throws CabinetError (CabinetFault::Write)
// naming `target`; none touches the reader, so any thread may run them.

// The file for `target`, as ReplacingFile::createExclusive makes it.
std::unique_ptr<platform::ReplacingFile> createEntryFile(const std::string &target);

// Writes all of `bytes` to `fd`; a failure carries the system's code.
void writeEntryBytes(int fd, std::span<const std::uint8_t> bytes, const std::string &target);

// Gives the fully written file `fd` the entry's time (`seconds` since 1970,
// none when null), the execute bits when it is a program and the stored
// attributes. `head` holds the file's first bytes when they were seen on
// their way; when empty, a file that is not empty is read back for them.
void finishEntryFile(int fd, const CabinetEntry &entry, const long long *seconds, std::span<const std::uint8_t> head,
                     const std::string &target);

// Gives the written file its name, unflushed (cheap to unpack again).
void commitEntryFile(platform::ReplacingFile &file, const std::string &target);

} // namespace sarnith::cabinet
