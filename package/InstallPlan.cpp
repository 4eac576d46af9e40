/*
 * Turns a setup script into a list of files to install, each tied to a cabinet entry, a directory
 * and a name, and refuses what cannot be installed while nothing has been written yet. A Planner
 * parses the script when it is constructed; its plan() then follows the sections named by
 * CopyFiles, resolving for each its directory and for each file its cabinet and entry. The plan
 * refers to directories and cabinets by index, so the planner's side tables must grow in step with
 * the plan's vectors. Paths are not stored: the InstallPlan methods build them from those indexes
 * when asked. Script, cabinet and I/O failures met while planning leave as InstallError, with the
 * script line where one is known.
 */
#include "package/InstallPlan.h"

#include "package/InstallPlanIndex.h"
#include "package/InstallScript.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/NameRules.h"
#include "platform/UserAccount.h"
#include "platform/Utf8.h"

#include "platform/Directory.h"
#include "platform/PrintableText.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace sarnith::package {

namespace {

// The one directory id that destination() accepts. Its error message is built from this constant
// too, so the two cannot drift apart.
constexpr int kInstallRootId = 30;

std::string where(const InstallScriptLine line)
{
    return "line " + std::to_string(line.number) + ": ";
}

std::string readScript(const platform::File &file)
{
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    try {
        const std::uint64_t size = file.size();
        if (size > kMaxScriptBytes)
            throw InstallError("the setup script " + platform::printableText(file.path())
                                   + " is too large to be a setup script",
                               file.path());
        std::string text(static_cast<std::size_t>(size), '\0');
        // Cuts the text to the bytes really read: a file that shrank after size() gives a shorter
        // text, not one padded with 0 bytes.
        text.resize(file.readAt(text.data(), text.size(), 0));
        return text;
    } catch (const platform::IoError &e) {
        throw InstallError("cannot read the setup script " + platform::printableText(file.path()) + ": "
                               + causeOf(e.code()),
                           file.path());
    }
}

// The text of a script in the system's 8-bit code page as UTF-8, the
// encoding of the names the cabinet reader gives.
std::string asUtf8(std::string text)
{
    // UTF-8 has to be tried first, because Latin-1 gives every byte a meaning and would accept any
    // text. A lone byte E9 before an ASCII letter is not valid UTF-8, for example, and becomes the
    // two bytes C3 A9.
    return platform::isValidUtf8(text) ? text : platform::latin1ToUtf8(text);
}

// Builds one plan and is then spent, since plan() moves the result out. The source is held by
// reference and must outlive the planner.
class Planner {
public:
    // Reads and parses the script at once, so a script that cannot be read fails here, before
    // plan(). source.script is dereferenced without a test and must be set;
    // source.cabinetDirectory may be null.
    Planner(const InstallSource &source, const std::string &root)
        : FSource(source), FScript(InstallScript::parse(asUtf8(readScript(*source.script))))
    {
        FPlan.root = root;
    }

    InstallPlan plan()
    {
        if (!FScript.section("DefaultInstall"))
            throw InstallError("the setup script has no [DefaultInstall] section");
        // Gathered before anything is planned so that the files can be counted first. A name
        // listed twice, in whatever case, is kept once with the line that named it first. The '@'
        // is part of the compared name, so a single file and a section of the same name stay
        // distinct.
        std::vector<std::pair<std::string, InstallScriptLine>> copied;
        for (const InstallScriptLine line : FScript.lines("DefaultInstall", "CopyFiles"))
            for (std::size_t i = 0; i < line.fieldCount(); ++i)
                if (std::string name = line.field(i); !name.empty() && FPlanned.insert(lowerCaseName(name)).second)
                    copied.emplace_back(std::move(name), line);
        // Room for every file at once: growing by doubling would hold the
        // list twice over for a moment.
        std::size_t files = 0;
        for (const auto &[name, line] : copied) {
            // The count is an upper bound: a file listed twice counts twice. A section the script
            // lacks counts as one here and is refused by copyFiles().
            const InstallScriptSection *section = name.front() == '@' ? nullptr : FScript.section(name);
            files += section ? section->lines.size() : 1;
        }
        FPlan.files.reserve(files);
        FFileLines.reserve(files);
        FTargets.reserve(files);
        for (const auto &[name, line] : copied)
            copyFiles(name, line);
        // Has to wait until every section is planned, since a later section may need a directory
        // under the name of an earlier file.
        refuseFilesWhereFoldersGo();
        // FPlan is a member, so without the move the whole plan would be copied.
        return std::move(FPlan);
    }

private:
    void copyFiles(const std::string &name, const InstallScriptLine &line)
    {
        if (name.front() == '@') { // a single file straight from CopyFiles
            addFile(name.substr(1), name.substr(1), destination(name), line);
            return;
        }
        const InstallScriptSection *section = FScript.section(name);
        if (!section)
            throw InstallError(where(line) + "CopyFiles names the section [" + platform::printableText(name)
                               + "], which the script lacks");
        // Resolved once for the section and before its lines are read, so even a section without
        // files has its directory entry checked and added to the plan.
        const std::size_t directory = destination(name);
        for (const InstallScriptLine fileLine : section->lines) {
            // "name" or "name, source name[, ...]"; a key is not expected here.
            const std::string installed = fileLine.key().empty() ? fileLine.value() : std::string(fileLine.key());
            // Without a second field the file is looked up in the cabinet under the name it is
            // installed as.
            const std::string source = fileLine.field(1).empty() ? installed : fileLine.field(1);
            addFile(installed, source, directory, fileLine);
        }
    }

    // Where the files of section `name` go: its [DestinationDirs] entry, or DefaultDestDir.
    std::size_t destination(const std::string &name)
    {
        auto entries = FScript.lines("DestinationDirs", name.front() == '@' ? "DefaultDestDir" : name);
        if (entries.empty())
            entries = FScript.lines("DestinationDirs", "DefaultDestDir");
        if (entries.empty())
            throw InstallError("[DestinationDirs] names no directory for " + platform::printableText(name)
                               + " and has no DefaultDestDir");
        // Where several entries match, the first one counts.
        const InstallScriptLine line = entries.front();
        const std::string id = line.value();
        int value = -1;
        auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
        // The whole field must be the number. "30x" parses as 30 but stops at the x, so it is
        // refused; "030" is read as decimal 30 and accepted.
        if (error != std::errc() || end != id.data() + id.size() || value != kInstallRootId)
            throw InstallError(where(line) + "the directory id \"" + platform::printableText(id)
                               + "\" is not supported: only " + std::to_string(kInstallRootId)
                               + ", the install root, is");
        std::vector<std::string> parts;
        try {
            parts = installDirectoryParts(line.field(1));
        } catch (const InstallError &e) {
            // installDirectoryParts() knows nothing of the script, so its message gets the line
            // number here.
            throw InstallError(where(line) + e.what());
        }
        // The 0 byte after each part keeps different paths apart: "ab", "c" and "a", "bc" would
        // otherwise both give "abc". The install root itself has no parts and so an empty key.
        std::string key;
        for (const std::string &part : parts) {
            refuseLongName(part, line);
            refuseSystemName(part, line);
            key += platform::nameKey(part) + '\0';
        }
        // The next free index is offered as the value. It is right only because the three vectors
        // below each grow by one whenever a key is added; a known key returns its old index and
        // leaves them alone.
        auto [at, added] = FDirectories.try_emplace(key, FPlan.directories.size());
        if (added) {
            FPlan.directories.push_back(std::move(parts));
            FDirectoryKeys.push_back(key);
            const std::string path = FPlan.directoryPath(at->second);
            // Counts the separator that will stand before a file name, unless the path already
            // ends in one: "/opt/app" gives 8 + 1 = 9, "/" gives 1. A five-byte name in "/opt/app"
            // then needs 9 + 5 + 1 = 15 bytes with its final 0.
            FDirectoryPathBytes.push_back(path.size() + (path.empty() || path.back() != platform::kPathSeparator));
        }
        return at->second;
    }

    // Checks one file and adds it to the plan. The name checks come before the cabinet is looked
    // up, so a bad name is refused without opening a cabinet for it.
    void addFile(const std::string &name, const std::string &source, std::size_t directory,
                 const InstallScriptLine &line)
    {
        if (!isBareFileName(name) || !isBareFileName(source))
            throw InstallError(where(line) + "the file name "
                                   + platform::quotedName(!isBareFileName(name) ? name : source)
                                   + " is not a bare file name; files are only installed into their directory",
                               name);
        refuseLongName(name, line);
        refuseSystemName(name, line);
        // The whole path as other programs will open it, with its last byte 0.
        if (FDirectoryPathBytes[directory] + name.size() + 1 > platform::kMaxPathBytes)
            throw InstallError(where(line) + "the path of " + platform::quotedName(name) + " in "
                                   + platform::printableText(FPlan.directoryPath(directory)) + " is longer than "
                                   + std::to_string(platform::kMaxPathBytes - 1) + " bytes",
                               name);
        // Must come before the reference to the reader is taken: it may append to FPlan.cabinets,
        // and that can move the readers.
        const std::size_t cabinetIndex = cabinetOf(source, line);
        const std::optional<std::size_t> found = FEntries[cabinetIndex].find(source);
        const cabinet::CabinetReader &reader = FPlan.cabinets[cabinetIndex];
        if (!found)
            throw InstallError(platform::quotedName(source) + " is not in the cabinet "
                                   + platform::printableText(reader.path()),
                               source);
        // One target, one file: the same file named twice is installed once;
        // two different files for one target would lose one of them.
        const std::uint32_t size = reader.entrySize(*found);
        InstallFile file;
        file.cabinet = static_cast<std::uint32_t>(cabinetIndex);
        file.directory = static_cast<std::uint32_t>(directory);
        file.size = size;
        file.entry = static_cast<std::uint16_t>(*found);
        // Most files keep their entry's name, which the reader holds anyway.
        if (reader.entryName(*found) != name) {
            // nameAt and nameBytes locate the name in the shared string. Left out, nameBytes is 0,
            // which InstallPlan::name() takes as the sign to ask the reader.
            file.nameAt = static_cast<std::uint32_t>(FPlan.names.size());
            file.nameBytes = static_cast<std::uint16_t>(name.size());
            FPlan.names += name;
        }
        // The file goes into the plan before the duplicate test, because the table is handed only
        // its index and looks at the file through the plan.
        FPlan.files.push_back(file);
        const std::size_t index = FPlan.files.size() - 1;
        // Gives back the new index when the target is free, or the index of the earlier file that
        // has it. In that case both the file and any name just appended are taken off again; if no
        // name was appended, the resize changes nothing.
        if (const std::size_t at = FTargets.insert(index); at != index) {
            FPlan.files.pop_back();
            FPlan.names.resize(file.nameBytes ? file.nameAt : FPlan.names.size());
            const InstallFile &earlier = FPlan.files[at];
            // Compares cabinet and entry, not contents: two separate entries with equal bytes
            // still count as different files.
            if (earlier.cabinet == cabinetIndex && earlier.entry == *found)
                return;
            throw InstallError(where(line) + "two different files would be installed as " + platform::quotedName(name)
                                   + " in one directory",
                               name);
        }
        // Reached only by files that stay in the plan, so FFileLines keeps one line per planned
        // file and totalBytes counts no file twice.
        FFileLines.push_back(static_cast<std::uint32_t>(line.number));
        FPlan.totalBytes += size;
    }

    // The cabinet that holds `source`: its disk in [SourceDisksFiles], that
    // disk's cabinet in [SourceDisksNames], one the caller holds or one beside the script.
    std::size_t cabinetOf(const std::string &source, const InstallScriptLine &line)
    {
        auto files = FScript.lines("SourceDisksFiles", source);
        if (files.empty())
            throw InstallError(where(line) + platform::quotedName(source) + " is not listed in [SourceDisksFiles]",
                               source);
        const std::string disk = files.front().value();
        auto disks = FScript.lines("SourceDisksNames", disk);
        if (disks.empty())
            throw InstallError(where(files.front()) + "the disk \"" + platform::printableText(disk) + "\" of "
                                   + platform::quotedName(source) + " is not in [SourceDisksNames]",
                               source);
        const std::string cabinetName = disks.front().field(1);
        // Checked before the name is used to open anything, so the script cannot point to a
        // cabinet in another directory.
        if (!isBareFileName(cabinetName))
            throw InstallError(where(disks.front()) + "the cabinet of disk \"" + platform::printableText(disk)
                               + "\" must be a bare file name beside the script, not "
                               + platform::quotedName(cabinetName));
        // Cabinets are remembered by name rather than by disk, so two disks that name the same
        // cabinet, even in different case, share one reader.
        const std::string key = lowerCaseName(cabinetName);
        if (auto known = FCabinets.find(key); known != FCabinets.end())
            return known->second;
        FPlan.cabinets.push_back(openCabinet(cabinetName, disks.front()));
        FEntries.emplace_back(FPlan.cabinets.back());
        // Recorded only once the reader and its entry index both exist. The two vectors share this
        // index.
        return FCabinets[key] = FPlan.cabinets.size() - 1;
    }

    // Cabinets held by the caller come first, compared without regard to case; the directory is
    // tried only if none matches. The InstallError for a missing directory passes both handlers
    // below and keeps its line number.
    cabinet::CabinetReader openCabinet(const std::string &name, const InstallScriptLine &line)
    {
        try {
            for (const auto &[held, file] : FSource.cabinets)
                if (sameNameIgnoringCase(held, name))
                    return cabinet::CabinetReader::openDescriptor(file->handle(), file->path());
            if (!FSource.cabinetDirectory)
                throw InstallError(where(line) + "the cabinet " + platform::quotedName(name)
                                   + " is not the package's cabinet");
            const platform::File file = FSource.cabinetDirectory->openRegular(name);
            return cabinet::CabinetReader::openDescriptor(file.handle(), file.path());
        } catch (const cabinet::CabinetError &e) {
            throw InstallError(std::string("cannot read the cabinet: ") + platform::printableText(e.what()), e.path());
        } catch (const platform::IoError &e) {
            throw InstallError(std::string("cannot read the cabinet: ") + platform::printableText(e.path()) + ": "
                                   + causeOf(e.code()),
                               e.path());
        }
    }

    static void refuseLongName(const std::string &name, const InstallScriptLine &line)
    {
        if (name.size() > platform::kMaxNameBytes)
            throw InstallError(where(line) + "the name " + platform::quotedName(name) + " is longer than "
                                   + std::to_string(platform::kMaxNameBytes)
                                   + " bytes, more than a directory entry takes",
                               name);
    }

    // A name this system's file systems would not keep as it is (on Windows:
    // a device, a stream, a dot or blank at the end).
    static void refuseSystemName(const std::string &name, const InstallScriptLine &line)
    {
        if (const std::string fault = platform::nameFault(name); !fault.empty())
            throw InstallError(
                where(line) + "the name " + platform::quotedName(name) + " cannot be installed here: " + fault, name);
    }

    // A file installed under a name that another section's directory needs
    // would stop that section half way: refused with the plan.
    void refuseFilesWhereFoldersGo() const
    {
        // For a directory "app/data" the loop adds "app\0" and "app\0data\0". A file "app" in the
        // install root gets the key "app\0", is found in the set and is refused. The final 0 byte
        // keeps a file "ap" from matching.
        std::unordered_set<std::string> folders; // every directory of the plan and each above it, as keys
        for (const std::string &key : FDirectoryKeys)
            for (std::size_t end = key.find('\0'); end != std::string::npos; end = key.find('\0', end + 1))
                folders.insert(key.substr(0, end + 1));
        for (std::size_t i = 0; i < FPlan.files.size(); ++i) {
            const InstallFile &file = FPlan.files[i];
            const std::string key = FDirectoryKeys[file.directory] + platform::nameKey(FPlan.name(file)) + '\0';
            if (folders.count(key))
                throw InstallError("line " + std::to_string(FFileLines[i]) + ": the file "
                                       + platform::quotedName(FPlan.name(file)) + " would be installed in "
                                       + platform::printableText(FPlan.directoryPath(file.directory))
                                       + " under the name of a directory the script installs into",
                                   FPlan.target(file));
        }
    }

    // Not owned; the cabinets it lists are still read while plan() runs.
    const InstallSource &FSource;
    InstallScript FScript;
    // Indexed like FPlan.directories, as is FDirectoryPathBytes.
    std::vector<std::string> FDirectoryKeys;      // each directory's parts, each ended by a 0 byte
    std::vector<std::size_t> FDirectoryPathBytes; // the length of each directory's path with its last "/"
    std::vector<std::uint32_t> FFileLines;        // the script line of each file
    // CopyFiles names already taken, in lower case and with their '@'.
    std::unordered_set<std::string> FPlanned;
    // From a directory's key to its index in FPlan.directories.
    std::unordered_map<std::string, std::size_t> FDirectories;
    TargetTable FTargets{FPlan};
    // From a cabinet's lower-case name to its index in FPlan.cabinets and FEntries.
    std::unordered_map<std::string, std::size_t> FCabinets;
    std::vector<EntryIndex> FEntries;
    InstallPlan FPlan;
};

} // namespace

InstallError::InstallError(const std::string &message, std::string file, std::vector<std::string> installed)
    : std::runtime_error(message), FFile(std::move(file)), FInstalled(std::move(installed))
{
}

std::string causeOf(int code)
{
    return platform::errnoText(code);
}

InstallPlan planInstall(const InstallSource &source, const std::string &root)
{
    return Planner(source, root).plan();
}

InstallPlan planInstall(const std::string &scriptPath, const std::string &root)
{
    // Both objects must live until the plan is made, because the source only points to them.
    // Opening the script through its directory means the cabinets are looked for in the very
    // directory the script came from.
    platform::Directory beside;
    platform::File script;
    try {
        beside = platform::Directory::open(platform::directoryPart(scriptPath));
        script = beside.openRegular(platform::fileNamePart(scriptPath));
    } catch (const platform::IoError &e) {
        throw InstallError("cannot read the setup script " + platform::printableText(scriptPath) + ": "
                               + causeOf(e.code()),
                           scriptPath);
    }
    InstallSource source;
    source.script = &script;
    source.cabinetDirectory = &beside;
    return planInstall(source, root);
}

std::string installRoot()
{
    // DESTDIR is taken as it stands when it is set and not empty; an empty value counts as unset.
    if (const char *destDir = std::getenv("DESTDIR"); destDir && *destDir)
        return destDir;
    std::string root = platform::systemInstallRoot();
    if (root.empty())
        throw InstallError("no home directory to install into (HOME is not set)");
    return root;
}

std::string InstallPlan::directoryPath(std::size_t index) const
{
    std::string result = root;
    // At least one character is kept, so "/opt//" is trimmed to "/opt" while "/" stays as it is.
    const std::size_t keep = std::max<std::size_t>(1, platform::rootLength(root));
    while (result.size() > keep && result.back() == platform::kPathSeparator)
        result.pop_back();
    for (const std::string &part : directories[index]) {
        // A root that still ends in a separator gets no second one: "/" and "opt" give "/opt", not
        // "//opt".
        if (result.empty() || result.back() != platform::kPathSeparator)
            result += platform::kPathSeparator;
        result += part;
    }
    return result;
}

std::string_view InstallPlan::name(const InstallFile &file) const
{
    if (file.nameBytes == 0)
        return cabinets[file.cabinet].entryName(file.entry);
    // Cut from a view, not from the string itself, whose substr() would return a temporary that is
    // gone on return. The result is valid only while the plan lives and its names do not change.
    return std::string_view(names).substr(file.nameAt, file.nameBytes);
}

std::string InstallPlan::target(const InstallFile &file) const
{
    const std::string directory = directoryPath(file.directory);
    const std::string_view own = name(file);
    const bool separate = directory.empty() || directory.back() != platform::kPathSeparator;
    // Made at its size: a list of every target holds many.
    std::string path;
    // The bool adds 1 when a separator is needed: "/opt/app" and "a.txt" reserve 8 + 1 + 5 = 14
    // bytes.
    path.reserve(directory.size() + separate + own.size());
    path += directory;
    if (separate)
        path += platform::kPathSeparator;
    path += own;
    return path;
}

// Splits at both kinds of slash and drops empty parts and ".", so "a\b/./c/" gives "a", "b", "c".
// Any ".." is refused, even one that would stay inside the root, such as "a/../b".
std::vector<std::string> installDirectoryParts(const std::string &directory)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // start may equal the size, after a trailing slash or for an empty text; substr() then yields
    // an empty part, which is dropped, and the next start ends the loop.
    while (start <= directory.size()) {
        std::size_t end = directory.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = directory.size();
        std::string part = directory.substr(start, end - start);
        if (part == "..")
            throw InstallError("the install directory \"" + platform::printableText(directory)
                               + "\" climbs out of the install root with \"..\"");
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// Goes through a throwaway plan with a single directory, so the path is split, checked and joined
// by the same rules as in a real plan. It therefore throws InstallError on "..".
std::string joinInstallDirectory(const std::string &root, const std::string &directory)
{
    InstallPlan plan;
    plan.root = root;
    plan.directories.push_back(installDirectoryParts(directory));
    return plan.directoryPath(0);
}

} // namespace sarnith::package
