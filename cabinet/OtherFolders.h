#pragma once

#include "cabinet/CabinetFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sarnith::cabinet {

// The reading of folders in the methods FolderDecoder does not decode
// (Quantum, an LZX window outside 2^15 to 2^21). Where libmspack is built
// in it reads them (MspackFolders.h); a program built without it (the
// Windows stub) refuses them by name.
class OtherFolders {
public:
    // For the cabinet at byte `offset` of the open file `fd` that the reader
    // holds, whose records `records` and files' places `places` (the
    // reader's own) outlive this object; `path` names it in messages.
    static std::unique_ptr<OtherFolders> make(const std::string &path, std::uint64_t offset,
                                              const format::CabinetRecords &records,
                                              const std::vector<format::FilePlace> &places, int fd);
    virtual ~OtherFolders() = default;

    // Writes entry `index` to the open file `fd`; throws CabinetError.
    virtual void extract(std::size_t index, int fd, const std::string &entryName) = 0;
};

} // namespace sarnith::cabinet
