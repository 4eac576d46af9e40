#include "package/InstallTargets.h"

#include "platform/IoError.h"
#include "platform/PrintableText.h"

#include <algorithm>
#include <cerrno>
#include <map>

namespace sarnith::package {

namespace {

// As many links as the system itself follows in one path.
constexpr unsigned kMaxLinks = 40;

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

std::string joined(const std::string &path, const std::string &name)
{
    return joined(path, {name}, 1);
}

std::vector<std::string> split(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(platform::kPathSeparator, start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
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

// A directory that another user made where anyone may make one: what is
// installed there would be theirs to change.
void checkOwner(const platform::Directory &parent, const platform::Directory &child, const std::string &path)
{
    if (parent.status().writableByOthers() && !child.status().ownedByUsOrAdministrator())
        refuse(path, "the directory belongs to another user and lies in a directory that others can write; "
                     "nothing was installed");
}

} // namespace

InstallTargets::InstallTargets(const InstallPlan &plan) : FPlan(plan), FOpened(plan.directories.size())
{
    platform::PathWalk root = platform::pathWalk(plan.root);
    FBase = std::move(root.base);
    FRootParts = std::move(root.parts);
}

std::vector<std::string> InstallTargets::partsOf(std::size_t index) const
{
    std::vector<std::string> parts = FRootParts;
    parts.insert(parts.end(), FPlan.directories[index].begin(), FPlan.directories[index].end());
    return parts;
}

void InstallTargets::followLink(platform::Directory &current, const std::string &part, const std::string &path,
                                Walk &walk)
{
    if (!platform::ownedLinksMayBeFollowed())
        refuse(path, "it is a junction or symbolic link, which an installation never follows; nothing was installed");
    const std::optional<platform::EntryStatus> link = current.statusAt(part);
    const platform::EntryStatus holder = current.status();
    if (!link || !link->ownedByUsOrAdministrator() || !holder.ownedByUsOrAdministrator() || holder.writableByOthers())
        refuse(path, "it is a symbolic link that another user could have put there; a link is followed only "
                     "where nobody but the administrator and you can make one, so nothing was installed");
    if (++walk.links > kMaxLinks)
        refuse(path, "too many symbolic links");
    const std::string text = current.readLinkAt(part);
    // The link's own path, part by part under the same rules; nothing is
    // made inside it.
    const bool absolute = !text.empty() && text.front() == platform::kPathSeparator;
    platform::Directory at = absolute ? platform::Directory::open("/") : current.duplicate();
    std::string where = absolute ? "/" : path.substr(0, path.rfind(platform::kPathSeparator) + 1);
    Walk inner{false, walk.links};
    for (const std::string &piece : split(text)) {
        where = joined(where, piece);
        if (!enter(at, piece, where, inner, false))
            refuse(path, "it is a symbolic link to \"" + platform::printableText(text) + "\", which leads nowhere");
    }
    walk.links = inner.links;
    current = std::move(at);
}

bool InstallTargets::enter(platform::Directory &current, const std::string &part, const std::string &path, Walk &walk,
                           bool tracked)
{
    if (part == ".")
        return true;
    if (part == "..") {
        current = current.openChild(part, true);
        return true;
    }
    if (auto made = FCreated.find(path); tracked && made != FCreated.end()) {
        platform::Directory next;
        try {
            next = current.openChild(part);
        } catch (const platform::IoError &) {
        }
        if (!next.isOpen() || next.identity() != made->second)
            refuse(path, "the directory this installation made was replaced meanwhile");
        current = std::move(next);
        return true;
    }
    try {
        platform::Directory next = current.openChild(part);
        checkOwner(current, next, path);
        current = std::move(next);
        return true;
    } catch (const platform::IoError &e) {
        if (e.code() == ELOOP || e.code() == ENOTDIR) {
            if (const auto status = current.statusAt(part); status && status->isLink()) {
                followLink(current, part, path, walk);
                return true;
            }
        }
        if (e.code() != ENOENT)
            throw;
    }
    if (!walk.create)
        return false;
    try {
        platform::Directory next = current.makeChild(part);
        checkOwner(current, next, path); // one swapped in between making and opening
        if (tracked)
            FCreated.emplace(path, next.identity());
        current = std::move(next);
        return true;
    } catch (const platform::IoError &e) {
        if (e.code() != EEXIST)
            throw;
    }
    // Another run made it first: theirs, taken as any existing one.
    Walk again{false, walk.links};
    if (!enter(current, part, path, again, tracked))
        refuse(path, "the directory vanished as it was made");
    walk.links = again.links;
    return true;
}

platform::Directory InstallTargets::walk(const std::vector<std::string> &parts, std::size_t count, bool create,
                                         bool &complete)
{
    complete = true;
    Walk state{create, 0};
    platform::Directory current;
    try {
        current = platform::Directory::open(FBase);
    } catch (const platform::IoError &e) {
        refuse(FBase, "cannot open the directory: " + causeOf(e.code()));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = joined(FBase, parts, i + 1);
        const std::size_t made = FCreated.size();
        try {
            if (!enter(current, parts[i], path, state, true)) {
                complete = false;
                return current;
            }
        } catch (const platform::IoError &e) {
            if (e.code() == ENOTDIR)
                refuse(path, "it is not a directory");
            refuse(e.path().empty() ? path : e.path(), "cannot make or open the directory: " + causeOf(e.code()));
        }
        if (FCreated.size() != made)
            FCreatedOrder.emplace_back(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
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
            const std::string name(FPlan.name(file));
            checkName(FBase, parts, parts.size(), name);
            if (complete && deepest.isDirectoryAt(name))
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
    ++FUses;
    for (Held &held : FHeld)
        if (held.index == index) {
            held.used = FUses;
            return held.directory;
        }
    const std::vector<std::string> parts = partsOf(index);
    bool complete = true;
    auto directory = std::make_shared<platform::Directory>(walk(parts, parts.size(), true, complete));
    const platform::FileIdentity identity = directory->identity();
    if (FOpened[index].known() && FOpened[index] != identity)
        refuse(FPlan.directoryPath(index), "the directory was replaced while files were installed into it");
    FOpened[index] = identity;
    if (FHeld.size() >= kOpenDirectories)
        FHeld.erase(
            std::min_element(FHeld.begin(), FHeld.end(), [](const Held &a, const Held &b) { return a.used < b.used; }));
    FHeld.push_back({index, directory, FUses});
    return directory;
}

void InstallTargets::removeCreated() noexcept
{
    FHeld.clear();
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
