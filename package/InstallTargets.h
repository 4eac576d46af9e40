#pragma once

#include "package/InstallPlan.h"
#include "platform/Directory.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sarnith::package {

// The directories an installation writes into, reached by handle from the
// filesystem's root (or the current directory for a relative install root).
// Directories that exist are taken as they are, links included: they belong
// to the machine. Those this run makes are remembered by identity: reached
// again, each must still be the one made (a link or another folder swapped
// in is refused), and the clean-up removes only those, only while empty.
class InstallTargets {
public:
    explicit InstallTargets(const InstallPlan &plan);

    // Everything that can be known before the first file is written: every
    // name fits a directory entry, every existing part of a path is a
    // directory, no target is a directory, no file is larger than the file
    // size limit and the files fit the free space of their filesystems.
    // Throws InstallError naming the path at fault; writes nothing.
    void check();

    // Directory `index` of the plan, made with its missing parents.
    std::shared_ptr<platform::Directory> open(std::size_t index);

    // Removes, newest first, the directories this run made that are empty.
    void removeCreated() noexcept;

private:
    // The parts of directory `index` from the base ("/" or ".").
    std::vector<std::string> partsOf(std::size_t index) const;
    // Walks `parts` from the base, making missing ones when `create`; with
    // `create` false, stops at the first missing part and sets `complete` false.
    platform::Directory walk(const std::vector<std::string> &parts, std::size_t count, bool create, bool &complete);

    const InstallPlan &FPlan;
    std::string FBase;
    std::vector<std::string> FRootParts;
    // The directories made, by their path from the base, and in the order made.
    std::unordered_map<std::string, platform::FileIdentity> FCreated;
    std::vector<std::vector<std::string>> FCreatedOrder;
    std::size_t FCachedIndex = 0;
    std::shared_ptr<platform::Directory> FCached;
};

} // namespace sarnith::package
