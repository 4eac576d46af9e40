#pragma once

// Why a cabinet could not be read: the one error type of the reading side
// (the reader, the decoders, extraction into a directory).

#include <stdexcept>
#include <string>

namespace sarnith::cabinet {

enum class CabinetFault {
    BadArgument,   // no such entry, or a stored name that may not be written
    Open,          // the file cannot be opened, or is not a regular file
    Read,          // the file cannot be read or ends early
    Write,         // the unpacked file cannot be written
    Seek,          // the cabinet would begin past the end of the file
    NoMemory,      // out of memory
    NotACabinet,   // no cabinet signature where one should begin
    BadFormat,     // records that contradict each other or the file
    Checksum,      // a data block whose checksum does not match
    Decompression, // compressed data that does not decode
};

// "not a cabinet", "checksum error (the data is damaged)", ...
std::string cabinetFaultText(CabinetFault fault);

// A cabinet that cannot be read: missing, not a cabinet, damaged, or an entry
// that cannot be unpacked. The path and the reason are kept apart, so that
// each edge can print them its own way; what() is the whole message, the
// path it is about, ": " and the reason.
class CabinetError : public std::runtime_error {
public:
    CabinetError(CabinetFault code, std::string path, std::string reason, int systemCode = 0);

    CabinetFault code() const { return FCode; }
    const std::string &path() const { return FPath; }
    // The message without the path: "checksum error (the data is damaged)".
    const std::string &reason() const { return FReason; }
    // The system's error code (errno) behind a failed write; 0 when none.
    int systemCode() const { return FSystemCode; }

private:
    CabinetFault FCode;
    std::string FPath;
    std::string FReason;
    int FSystemCode = 0;
};

} // namespace sarnith::cabinet
