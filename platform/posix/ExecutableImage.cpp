#include "platform/ExecutableImage.h"

#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sarnith::platform {

std::string runningExecutablePath()
{
    return "/proc/self/exe";
}

namespace {

bool readAt(int fd, std::uint64_t offset, void *buffer, std::size_t size)
{
    int error = 0;
    return readFullyAt(fd, buffer, size, offset, error) == size;
}

// Only images of the running program's own kind (class and byte order) are
// read; that is all a self-extractor needs to know about itself.
#if defined(__LP64__)
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
using SectionHeader = Elf64_Shdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kElfData = ELFDATA2LSB;
#else
constexpr unsigned char kElfData = ELFDATA2MSB;
#endif

std::uint64_t imageSize(int fd, std::uint64_t fileSize)
{
    ElfHeader header;
    if (!readAt(fd, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != kElfClass || header.e_ident[EI_DATA] != kElfData)
        return 0;
    std::uint64_t end = sizeof header;
    auto extend = [&](std::uint64_t offset, std::uint64_t size) {
        if (offset > fileSize || size > fileSize - offset)
            return false;
        end = std::max(end, offset + size);
        return true;
    };
    if (header.e_phnum > 0) {
        if (header.e_phentsize != sizeof(ProgramHeader)
            || !extend(header.e_phoff, std::uint64_t(header.e_phnum) * sizeof(ProgramHeader)))
            return 0;
        std::vector<ProgramHeader> programs(header.e_phnum);
        if (!readAt(fd, header.e_phoff, programs.data(), programs.size() * sizeof(ProgramHeader)))
            return 0;
        for (const auto &p : programs)
            if (!extend(p.p_offset, p.p_filesz))
                return 0;
    }
    if (header.e_shnum > 0) {
        if (header.e_shentsize != sizeof(SectionHeader)
            || !extend(header.e_shoff, std::uint64_t(header.e_shnum) * sizeof(SectionHeader)))
            return 0;
        std::vector<SectionHeader> sections(header.e_shnum);
        if (!readAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(SectionHeader)))
            return 0;
        for (const auto &s : sections)
            if (s.sh_type != SHT_NOBITS && !extend(s.sh_offset, s.sh_size))
                return 0;
    }
    return end;
}

// The section headers of a program of this platform; none for anything else.
std::optional<std::vector<SectionHeader>> sectionTable(int fd, std::uint64_t fileSize, ElfHeader &header)
{
    if (!readAt(fd, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != kElfClass || header.e_ident[EI_DATA] != kElfData || header.e_shnum == 0
        || header.e_shentsize != sizeof(SectionHeader) || header.e_shoff > fileSize
        || std::uint64_t(header.e_shnum) * sizeof(SectionHeader) > fileSize - header.e_shoff)
        return std::nullopt;
    std::vector<SectionHeader> sections(header.e_shnum);
    if (!readAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(SectionHeader)))
        return std::nullopt;
    return sections;
}

} // namespace

std::optional<std::string> executableSection(int fd, const std::string &name, std::size_t maxBytes)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    ElfHeader header;
    const auto sections = sectionTable(fd, fileSize, header);
    if (!sections || header.e_shstrndx >= sections->size())
        return std::nullopt;
    const SectionHeader &names = (*sections)[header.e_shstrndx];
    auto within = [&](const SectionHeader &s) {
        return s.sh_type != SHT_NOBITS && s.sh_offset <= fileSize && s.sh_size <= fileSize - s.sh_offset;
    };
    if (!within(names))
        return std::nullopt;
    std::vector<char> wanted(name.begin(), name.end());
    wanted.push_back('\0');
    for (const SectionHeader &section : *sections) {
        if (!within(section) || section.sh_name >= names.sh_size || wanted.size() > names.sh_size - section.sh_name)
            continue;
        std::vector<char> found(wanted.size());
        if (!readAt(fd, names.sh_offset + section.sh_name, found.data(), found.size()) || found != wanted)
            continue;
        std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(section.sh_size, maxBytes)), '\0');
        if (!readAt(fd, section.sh_offset, bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

std::uint64_t executableImageSize(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const std::uint64_t size = executableImageSize(fd);
    ::close(fd);
    return size;
}

std::uint64_t executableImageSize(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return imageSize(fd, static_cast<std::uint64_t>(st.st_size));
}

} // namespace sarnith::platform
