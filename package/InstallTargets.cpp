#include "package/InstallTargets.h"

#include "platform/IoError.h"
#include "platform/PrintableText.h"

#include <cerrno>
#include <map>

namespace sarnith::package {

namespace {

std::string joined(const std::string &base, const std::vector<std::string> &parts, std::size_t count)
{
    std::string path = base;
    for (std::size_t i = 0; i < count; ++i) {
        if (path.back() != platform::kPathSeparator)
            path += platform::kPathSeparator;
        path += parts[i];
    }
    return path;
}

[[noreturn]] void refuse(const std::string &path, const std::string &why)
{
    throw InstallError("cannot install into " + platform::printableText(path) + ": " + why, path);
}

void checkName(const std::string &base, const std::vector<std::string> &parts, std::size_t count,
               const std::string &name)
{
    if (name.size() > platform::kMaxNameBytes)
        refuse(joined(base, parts, count), "the name \"" + platform::printableText(name) + "\" is longer than "
                                               + std::to_string(platform::kMaxNameBytes) + " bytes");
}

} // namespace

InstallTargets::InstallTargets(const InstallPlan &plan) : FPlan(plan)
{
    const std::string &root = plan.root;
    FBase = !root.empty() && root.front() == platform::kPathSeparator ? "/" : ".";
    std::size_t start = 0;
    while (start <= root.size()) {
        std::size_t end = root.find(platform::kPathSeparator, start);
        if (end == std::string::npos)
            end = root.size();
        if (end > start)
            FRootParts.push_back(root.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string> InstallTargets::partsOf(std::size_t index) const
{
    std::vector<std::string> parts = FRootParts;
    parts.insert(parts.end(), FPlan.directories[index].begin(), FPlan.directories[index].end());
    return parts;
}

platform::Directory InstallTargets::walk(const std::vector<std::string> &parts, std::size_t count, bool create,
                                         bool &complete)
{
    complete = true;
    platform::Directory current = platform::Directory::open(FBase);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = joined(FBase, parts, i + 1);
        try {
            if (auto made = FCreated.find(path); made != FCreated.end()) {
                platform::Directory next;
                try {
                    next = current.openChild(parts[i]);
                } catch (const platform::IoError &) {
                }
                if (!next.isOpen() || next.identity() != made->second)
                    refuse(path, "the directory this installation made was replaced meanwhile");
                current = std::move(next);
                continue;
            }
            try {
                current = current.openChild(parts[i], true);
                continue;
            } catch (const platform::IoError &e) {
                if (e.code() != ENOENT)
                    throw;
                if (!create) {
                    complete = false;
                    return current;
                }
            }
            platform::Directory next;
            try {
                next = current.makeChild(parts[i]);
            } catch (const platform::IoError &e) {
                if (e.code() != EEXIST)
                    throw;
                // Another run made it first: it is theirs, taken as it is.
                current = current.openChild(parts[i], true);
                continue;
            }
            FCreated.emplace(path, next.identity());
            FCreatedOrder.emplace_back(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            current = std::move(next);
        } catch (const platform::IoError &e) {
            if (e.code() == ENOTDIR)
                refuse(path, "it is not a directory");
            refuse(path, std::string("cannot make or open the directory: ") + e.what());
        }
    }
    return current;
}

void InstallTargets::check()
{
    std::vector<std::vector<std::size_t>> filesOf(FPlan.directories.size());
    for (std::size_t i = 0; i < FPlan.files.size(); ++i)
        filesOf[FPlan.files[i].directory].push_back(i);
    const std::optional<std::uint64_t> limit = platform::fileSizeLimit();
    struct Space {
        std::uint64_t needed = 0, available = 0;
        std::string path;
    };
    std::map<std::uint64_t, Space> spaces; // by device

    for (std::size_t d = 0; d < FPlan.directories.size(); ++d) {
        const std::vector<std::string> parts = partsOf(d);
        for (std::size_t i = 0; i < parts.size(); ++i)
            checkName(FBase, parts, i, parts[i]);
        bool complete = false;
        const platform::Directory deepest = walk(parts, parts.size(), false, complete);
        Space &space = spaces[deepest.identity().device];
        try {
            space.available = deepest.availableBytes();
        } catch (const platform::IoError &) {
            space.available = ~std::uint64_t(0); // unknown: the writes will tell
        }
        space.path = deepest.path();
        for (std::size_t f : filesOf[d]) {
            const InstallFile &file = FPlan.files[f];
            checkName(FBase, parts, parts.size(), file.name);
            if (complete && deepest.isDirectoryAt(file.name))
                refuse(FPlan.target(file), "a directory is in the way");
            if (limit && file.size > *limit)
                refuse(FPlan.target(file), "the file is larger than the file size limit allows");
            space.needed += file.size;
        }
    }
    for (const auto &[device, space] : spaces)
        if (space.needed > space.available)
            refuse(space.path, "not enough free space: " + std::to_string(space.needed) + " bytes needed, "
                                   + std::to_string(space.available) + " available");
}

std::shared_ptr<platform::Directory> InstallTargets::open(std::size_t index)
{
    if (!FCached || FCachedIndex != index) {
        const std::vector<std::string> parts = partsOf(index);
        bool complete = true;
        FCached = std::make_shared<platform::Directory>(walk(parts, parts.size(), true, complete));
        FCachedIndex = index;
    }
    return FCached;
}

void InstallTargets::removeCreated() noexcept
{
    FCached.reset();
    for (auto made = FCreatedOrder.rbegin(); made != FCreatedOrder.rend(); ++made) {
        try {
            const std::string path = joined(FBase, *made, made->size());
            const platform::FileIdentity identity = FCreated.at(path);
            bool complete = false;
            const platform::Directory parent = walk(*made, made->size() - 1, false, complete);
            if (complete)
                parent.removeIfSame(made->back(), identity, true);
        } catch (...) {
            // What cannot be reached or removed stays.
        }
    }
}

} // namespace sarnith::package
