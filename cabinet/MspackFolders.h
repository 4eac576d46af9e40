#pragma once

// The reading of folders in the methods the reader does not decode itself
// (Quantum): through libmspack, which opens the cabinet on its own. Its
// error numbers become CabinetFaults here. libmspack parses the cabinet's
// records itself, and a damaged cabinet can read two ways (it finds the file
// records after the folders, where the header may point elsewhere): it is
// used only while its records agree with the reader's, so that what it
// writes is the entry asked for.

#include "cabinet/CabinetFormat.h"
#include "cabinet/OtherFolders.h"
#include "cabinet/ReaderSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sarnith::cabinet {

class MspackFolders : public OtherFolders {
public:
    // `fd` is the cabinet the reader holds open: libmspack reads it and never
    // looks the cabinet up by name.
    // `records` and the files' places `places` are the reader's own, which
    // libmspack's must match; they must outlive this object.
    MspackFolders(const std::string &path, std::uint64_t offset, const format::CabinetRecords &records,
                  const std::vector<format::FilePlace> &places, int fd);
    ~MspackFolders() override;
    MspackFolders(const MspackFolders &) = delete;
    MspackFolders &operator=(const MspackFolders &) = delete;

    // Writes entry `index` to the open file `fd`; throws CabinetError.
    void extract(std::size_t index, int fd, const std::string &entryName) override;

private:
    void release();
    void reopen();
    bool agrees() const;
    [[noreturn]] void fail(int code, const std::string &what) const;

    std::string FPath;
    const format::CabinetRecords &FRecords;
    const std::vector<format::FilePlace> &FPlaces;
    ReaderSystem FSystem;
    mscab_decompressor *FDecompressor = nullptr;
    mscabd_cabinet *FCabinet = nullptr;
    std::vector<mscabd_file *> FFiles;
    int FLastError = MSPACK_ERR_OK;
};

} // namespace sarnith::cabinet
