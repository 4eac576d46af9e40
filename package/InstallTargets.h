#pragma once

#include "package/InstallPlan.h"
#include "platform/Directory.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sarnith::package {

// The directories an installation writes into, reached by handle from the
// filesystem's root (or the current directory for a relative install root),
// one name at a time, the install root's own path included. No symbolic
// link on the way is followed by the system: a link is followed here, part
// by part under the same rules, only when it and the directory holding it
// belong to the administrator or to the user installing and nobody else can
// write that directory (the rule the kernel applies to links in sticky
// directories), so a link another user planted in a shared folder is
// refused. A directory owned by another user inside a directory others can
// write is refused too: whoever made it first could change what is
// installed. Those this run makes are remembered by identity: reached again,
// each must still be the one made, and the clean-up removes only those, only
// while empty. At most a few directories are held open at once; one reached
// again after it was let go must still be the directory it was.
class InstallTargets {
public:
    explicit InstallTargets(const InstallPlan &plan);

    // Everything that can be known before the first file is written: the
    // rules above for every existing part of every path, every name fits a
    // directory entry, every existing part of a path is a directory, no
    // target is a directory, no file is larger than the file size limit and
    // the files fit the free space of their filesystems. Throws InstallError
    // naming the path at fault; writes nothing.
    void check();

    // Directory `index` of the plan, made with its missing parents.
    std::shared_ptr<platform::Directory> open(std::size_t index);
    // What directory `index` was when open() first reached it.
    const platform::FileIdentity &identity(std::size_t index) const { return FOpened[index]; }

    // Removes, newest first, the directories this run made that are empty.
    void removeCreated() noexcept;

    // How many directories open() keeps open at most.
    static constexpr std::size_t kOpenDirectories = 8;

private:
    struct Walk {
        bool create = false;
        unsigned links = 0;
    };
    // The parts of directory `index` from the base ("/" or ".").
    std::vector<std::string> partsOf(std::size_t index) const;
    // Walks `parts` from the base, making missing ones when `create`; with
    // `create` false, stops at the first missing part and sets `complete` false.
    platform::Directory walk(const std::vector<std::string> &parts, std::size_t count, bool create, bool &complete);
    // Moves `current` to its entry `part` (`path` from the base names it);
    // false when it is missing and not to be made.
    bool enter(platform::Directory &current, const std::string &part, const std::string &path, Walk &walk,
               bool tracked);
    void followLink(platform::Directory &current, const std::string &part, const std::string &path, Walk &walk);

    const InstallPlan &FPlan;
    std::string FBase;
    std::vector<std::string> FRootParts;
    // The directories made, by their path from the base, and in the order made.
    std::unordered_map<std::string, platform::FileIdentity> FCreated;
    std::vector<std::vector<std::string>> FCreatedOrder;
    // What each plan directory was when first opened, and the few held open.
    std::vector<platform::FileIdentity> FOpened;
    struct Held {
        std::size_t index;
        std::shared_ptr<platform::Directory> directory;
        std::uint64_t used;
    };
    std::vector<Held> FHeld;
    std::uint64_t FUses = 0;
};

} // namespace sarnith::package
