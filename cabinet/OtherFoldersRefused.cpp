// Built instead of MspackFolders.cpp where libmspack is not at hand (the
// Windows stub): a folder the reader does not decode itself is refused, and
// the message names its method.

#include "cabinet/CabinetError.h"
#include "cabinet/OtherFolders.h"

namespace sarnith::cabinet {

namespace {

class RefusedFolders : public OtherFolders {
public:
    RefusedFolders(const std::string &path, const format::CabinetRecords &records,
                   const std::vector<format::FilePlace> &places)
        : FPath(path), FRecords(records), FPlaces(places)
    {
    }

    void extract(std::size_t index, int, const std::string &entryName) override
    {
        const format::FolderRecord &folder = FRecords.folders[FPlaces[index].folder];
        const char *method = folder.method() == format::kLzx       ? "LZX"
                             : folder.method() == format::kQuantum ? "Quantum"
                                                                   : "an unknown method";
        throw CabinetError(CabinetFault::Decompression, FPath,
                           entryName + " is compressed with " + method
                               + ", which this program cannot unpack (only MSZIP, LZX and stored files)");
    }

private:
    std::string FPath;
    const format::CabinetRecords &FRecords;
    const std::vector<format::FilePlace> &FPlaces;
};

} // namespace

std::unique_ptr<OtherFolders> OtherFolders::make(const std::string &path, std::uint64_t,
                                                 const format::CabinetRecords &records,
                                                 const std::vector<format::FilePlace> &places, int)
{
    return std::make_unique<RefusedFolders>(path, records, places);
}

} // namespace sarnith::cabinet
