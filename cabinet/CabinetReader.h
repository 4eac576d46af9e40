#pragma once

#include "cabinet/CabinetError.h"
#include "platform/DosAttributes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::cabinet {

// One file of a cabinet. The date and time are the stored DOS fields (local
// time of the machine that made the cabinet), unchecked.
struct CabinetEntry {
    std::string name; // UTF-8, whatever encoding the cabinet stored it in
    std::uint32_t size = 0;
    int year = 1980, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    std::uint32_t attributes = 0; // the kAttr* bits of platform/DosAttributes.h

    bool has(std::uint32_t attribute) const { return (attributes & attribute) != 0; }
};

// `name` made safe to print on a terminal (platform/PrintableText.h).
std::string printableName(const std::string &name);

// An entry as the reader keeps it: where its name lies in the text of every
// name, and its stored DOS date, time and attributes. The reader's own; a
// caller asks the reader.
struct StoredEntry {
    std::uint32_t nameAt = 0;
    std::uint16_t nameBytes = 0;
    std::uint16_t date = 0, time = 0, attributes = 0;
};

// Compression of a folder: "None", "MSZIP", "Quantum", "LZX".
struct CabinetFolder {
    std::string compression;
    unsigned blocks = 0;
};

// Reads one cabinet: its file list, and one file at a time, fastest in the
// order of the folders' data. One reader serves one thread at a time.
class CabinetReader {
public:
    // Opens the cabinet that begins at byte `offset` of the file at `path`.
    // The file is opened once: every later read, libmspack's included, is of
    // that open file, whatever is put under its name afterwards.
    static CabinetReader open(const std::string &path, std::uint64_t offset = 0);
    // Opens the cabinet held by a larger file by the one rule the stub and
    // the lister share (CabinetLocator.h): right after the image of a program
    // of this platform, else the one a search of the file finds.
    static CabinetReader openAppended(const std::string &path);
    // Opens the cabinet that the open file `fd` holds from its first byte,
    // never looking it up by name; `name` stands for it in messages. The
    // reader keeps a duplicate of the descriptor: the caller keeps its own.
    static CabinetReader openDescriptor(int fd, const std::string &name);

    CabinetReader(CabinetReader &&) noexcept;
    CabinetReader &operator=(CabinetReader &&) noexcept;
    ~CabinetReader();

    const std::string &path() const;
    std::uint64_t offset() const;   // where the cabinet begins in its file
    std::uint32_t length() const;   // the cabinet's length as its header states it
    std::uint64_t fileSize() const; // the size of the whole file
    // True when the file ends before the cabinet's stated length: its data is incomplete.
    bool truncated() const;
    unsigned setId() const;
    unsigned setIndex() const;
    const std::string &previousCabinet() const; // "" unless part of a set
    const std::string &nextCabinet() const;
    const std::vector<CabinetFolder> &folders() const;
    const std::vector<CabinetEntry> &entries() const;
    // The same by entry, without making the list: entry `index`'s name, as
    // entries() gives it, valid while the reader lives (moved or not), and size.
    std::size_t entryCount() const { return FEntryCount; }
    std::string_view entryName(std::size_t index) const
    {
        return std::string_view(FNameText + FStored[index].nameAt, FStored[index].nameBytes);
    }
    std::uint32_t entrySize(std::size_t index) const;
    std::uint32_t entryAttributes(std::size_t index) const; // the kAttr* bits

    // Unpacks entry `index` to `target`. The data goes to a file created for
    // it: the target itself when nothing is there yet (created exclusively,
    // never through a link), otherwise a new file beside it that replaces it
    // once complete, so that a symbolic link or another name of a file (hard
    // link) at the target is replaced, never written through. The file takes
    // the entry's modification time (local DOS time), the execute bits when it
    // is a program (Extraction.h) and, when the entry is read-only, loses its
    // write permissions. On any failure the file is
    // removed: a damaged cabinet leaves nothing behind. Stored, MSZIP and
    // LZX folders are decoded here (FolderDecoder.h), Quantum ones by libmspack.
    void extract(std::size_t index, const std::string &target) const;
    // The part of extract() after the file is made: writes entry `index` to
    // `fd`, a new file the caller created for it, and gives that file the
    // entry's time and permissions. `target` names it in messages; a failed
    // write carries the system's code (CabinetError::systemCode). `written`,
    // when given, hears of the bytes as each piece is written, and may stop
    // the writing by throwing. Nothing is created, renamed or removed; on a
    // failure the caller removes its file.
    void writeEntry(std::size_t index, int fd, const std::string &target,
                    const std::function<void(std::size_t bytes)> &written = {}) const;
    // For a caller that writes the files itself (on other threads, say):
    // hands the bytes of entry `index` to `piece` in order as they are
    // decoded, nothing for an empty entry. False, with nothing handed, for
    // an entry of a folder that extract() leaves to libmspack. Throws
    // CabinetError as extract() does when the data is damaged or missing,
    // after handing what came before the damage.
    bool readEntry(std::size_t index, const std::function<void(std::span<const std::uint8_t>)> &piece) const;
    // The time entry `index` takes, in seconds since 1970; false when its
    // stored fields name none.
    bool entryTime(std::size_t index, long long &seconds) const;

private:
    struct Impl;
    static CabinetReader openImpl(std::unique_ptr<Impl> impl, std::uint64_t offset);
    explicit CabinetReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> FImpl;
    // Into FImpl's tables, which stay where they are: a name without a call.
    const char *FNameText = nullptr;
    const StoredEntry *FStored = nullptr;
    std::size_t FEntryCount = 0;
};

} // namespace sarnith::cabinet
