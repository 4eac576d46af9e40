#include "cabinet/EntryFile.h"

#include "cabinet/Extraction.h"
#include "platform/ExecutePermission.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/ReplacingFile.h"
#include "platform/StoredAttributes.h"

namespace sarnith::cabinet {

namespace {

[[noreturn]] void failWrite(const std::string &target, int error, bool withCode = true)
{
    throw CabinetError(CabinetFault::Write, target, "cannot write the file: " + platform::errnoText(error),
                       withCode ? error : 0);
}

} // namespace

std::unique_ptr<platform::ReplacingFile> createEntryFile(const std::string &target)
{
    try {
        return platform::ReplacingFile::createExclusive(target);
    } catch (const platform::IoError &e) {
        throw CabinetError(CabinetFault::Write, target, "cannot create a file: " + platform::errnoText(e.code()));
    }
}

void writeEntryBytes(int fd, std::span<const std::uint8_t> bytes, const std::string &target)
{
    if (bytes.empty())
        return;
    int error = 0;
    platform::writeFully(fd, bytes.data(), bytes.size(), error);
    if (error)
        failWrite(target, error);
}

void finishEntryFile(int fd, const CabinetEntry &entry, const long long *seconds, std::span<const std::uint8_t> head,
                     const std::string &target)
{
    int error = 0;
    if (seconds)
        error = platform::setFileTime(fd, *seconds);
    if (!error && head.empty() && entry.size > 0)
        error = keepProgramExecutable(fd);
    else if (!error && isProgramHead(head))
        error = platform::addExecutePermission(fd);
    if (!error)
        error = platform::applyStoredAttributes(fd, static_cast<std::uint16_t>(entry.attributes));
    if (error)
        failWrite(target, error);
}

void commitEntryFile(platform::ReplacingFile &file, const std::string &target)
{
    try {
        file.commit(false);
    } catch (const platform::IoError &e) {
        failWrite(target, e.code(), false);
    }
}

} // namespace sarnith::cabinet
