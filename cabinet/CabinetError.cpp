#include "cabinet/CabinetError.h"

namespace sarnith::cabinet {

CabinetError::CabinetError(CabinetFault code, std::string path, std::string reason, int systemCode)
    : std::runtime_error(path.empty() ? reason : path + ": " + reason), FCode(code), FPath(std::move(path)),
      FReason(std::move(reason)), FSystemCode(systemCode)
{
}

std::string cabinetFaultText(CabinetFault fault)
{
    switch (fault) {
    case CabinetFault::BadArgument:
        return "bad arguments";
    case CabinetFault::Open:
        return "cannot open the file";
    case CabinetFault::Read:
        return "read error (the file may be truncated)";
    case CabinetFault::Write:
        return "write error";
    case CabinetFault::Seek:
        return "seek error (the file may be truncated)";
    case CabinetFault::NoMemory:
        return "out of memory";
    case CabinetFault::NotACabinet:
        return "not a cabinet";
    case CabinetFault::BadFormat:
        return "bad cabinet format (damaged or truncated)";
    case CabinetFault::Checksum:
        return "checksum error (the data is damaged)";
    case CabinetFault::Decompression:
        return "decompression error (the data is damaged)";
    }
    return "unknown error";
}

} // namespace sarnith::cabinet
