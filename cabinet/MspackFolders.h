#pragma once

// The reading of folders in the methods the reader does not decode itself
// (LZX, Quantum): through libmspack, which opens the cabinet on its own. Its
// error numbers become CabinetFaults here.

#include "cabinet/ReaderSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sarnith::cabinet {

class MspackFolders {
public:
    // `fd`, when not -1, is the cabinet held open: it is never looked up by name.
    MspackFolders(const std::string &path, std::uint64_t offset, std::size_t entryCount, int fd = -1);
    ~MspackFolders();
    MspackFolders(const MspackFolders &) = delete;
    MspackFolders &operator=(const MspackFolders &) = delete;

    // Writes entry `index` to the open file `fd`; throws CabinetError.
    void extract(std::size_t index, int fd, const std::string &entryName);

private:
    void release();
    void reopen();
    [[noreturn]] void fail(int code, const std::string &what) const;

    std::string FPath;
    std::size_t FEntryCount;
    ReaderSystem FSystem;
    mscab_decompressor *FDecompressor = nullptr;
    mscabd_cabinet *FCabinet = nullptr;
    std::vector<mscabd_file *> FFiles;
    int FLastError = MSPACK_ERR_OK;
};

} // namespace sarnith::cabinet
