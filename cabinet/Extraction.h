#pragma once

#include "cabinet/CabinetReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sarnith::cabinet {

// Unpacking a cabinet into one directory, with the rules the self-extractor
// and the install engine share. A stored name is never trusted to point
// anywhere else: a file is written under the last component of its name
// (after both "/" and "\"), so "sub\a.txt", "../a.txt" and "/tmp/a.txt" all
// become "a.txt"; a name that leaves nothing usable ("", ".", "..", "dir/")
// is skipped, and so is one this system does not allow (Windows' device
// names, say) or one that differs only in case from a name written before
// where the file system ignores case. An existing file or symbolic link at a target is replaced,
// never written through (CabinetReader::extract); a file takes the entry's
// time, and a read-only entry loses its write permission.
//
// Programs stay programs. A cabinet carries no Unix permission bits (its
// writer never sets the execute attribute), so every file written from a
// cabinet whose first bytes are an ELF header or "#!" is given the execute
// bits of whoever may read it, as the umask allows; every other file keeps
// the bits it was created with. CabinetReader::extract applies the rule to
// each file on its open descriptor before the file takes its name, so the
// self-extractor and the install engine both follow it; any other writer of
// cabinet entries calls keepProgramExecutable the same way.

// True when `head`, the first bytes of a file, begin a program: an ELF image
// or a script with a "#!" line.
bool isProgramHead(std::span<const std::uint8_t> head);

// The rule above on the open, fully written file `fd`: returns 0, or the
// system's error code when the file could not be read or its bits changed.
int keepProgramExecutable(int fd);

// The file name entry `stored` is written under; "" when it has none.
std::string safeEntryName(const std::string &stored);

// True when `stored` names directories that its safe name drops; "./" and
// ".\" in front lead nowhere but here and do not count.
bool dropsDirectories(const std::string &stored);

// How an extraction into a directory reports each entry as it goes.
class ExtractionReporter {
public:
    virtual ~ExtractionReporter() = default;
    // Entry `stored` has no usable file name and was skipped.
    virtual void skipped(const std::string &stored) = 0;
    // Entry `stored` names a file this system cannot hold apart from others
    // (platform/NameRules.h), for `reason`, and was skipped.
    virtual void refused(const std::string &stored, const std::string &reason)
    {
        static_cast<void>(reason);
        skipped(stored);
    }
    // Entry `stored` is about to be written without its directories, as `name`.
    virtual void flattened(const std::string &stored, const std::string &name) = 0;
    // Entry written completely as `name`.
    virtual void extracted(const std::string &name) = 0;
    // Entry `stored` could not be written; nothing of it is left behind.
    virtual void failed(const std::string &stored, const CabinetError &error) = 0;
};

// How extractInto shares the writing out (ExtractionWriters.h).
struct ExtractionOptions {
    // Threads that write small files while the calling thread decodes; with
    // none, the calling thread writes every file itself.
    unsigned writers = 2;
    // The decoded bytes held for the writers at most (one file when larger),
    // a little counted for each file besides.
    std::size_t heldBytes = std::size_t{1} << 20;
    // A larger file is written by the calling thread straight from the decoder.
    std::size_t largestHeld = std::size_t{64} << 10;
};

// Unpacks every entry of `reader` into `directory` ("" for the current one).
// Files may be written out of order, on other threads, but the reporter
// hears of every entry on the calling thread in the cabinet's order, each
// file once it is complete under its name (or has failed). An entry whose
// name comes again is written after the earlier one, which it replaces.
// Returns the number of entries skipped or failed; 0 means every file is there.
std::size_t extractInto(const CabinetReader &reader, const std::string &directory, ExtractionReporter &reporter,
                        const ExtractionOptions &options = {});

// The entry stored under `name`: an exact match first, otherwise one whose
// name differs only in the case of ASCII letters, as names from Windows do.
std::optional<std::size_t> findEntry(const CabinetReader &reader, const std::string &name);

// Unpacks the entry stored under `name` (found as findEntry does) to
// `target`, a full path chosen by the caller, as CabinetReader::extract
// does. Throws CabinetError (CabinetFault::BadArgument)
// when there is no such entry, or when the entry cannot be unpacked.
void extractEntry(const CabinetReader &reader, const std::string &name, const std::string &target);

} // namespace sarnith::cabinet
