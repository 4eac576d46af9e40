#pragma once

#include "platform/Directory.h"

#include <functional>
#include <string>
#include <string_view>

namespace sarnith::utilities {

// Whether the organiser lists a file: its extension (from the name's last "."
// with no "/" after it) equals ".CAB" once the letters a to z are capitals.
bool isCabinetName(std::string_view name);

// A cabinet as the search found it: its full path, and the folder it lay in
// as the search saw that folder (unknown for a path the user gave).
struct FoundCabinet {
    std::string path;
    platform::FileIdentity folder;
};

// The organiser's search without its window: every cabinet below `root`, in
// the order of the walk. Each folder that could not be listed is passed to
// `unreadable` with the system's error code.
void findCabinets(const std::string &root, const std::function<void(const FoundCabinet &cabinet)> &found,
                  const std::function<void(const std::string &folder, int error)> &unreadable = {});

// Where the organiser moves `source`: the directory as typed, "/", and the
// source's file name. No check that the directory exists.
std::string organiseTarget(const std::string &directory, const std::string &source);

// One move of the organiser: never replacing a file, never losing one.
// `error` is 0 when the file moved, otherwise the system's error code.
// `sourceKept` marks a copy across filesystems whose source was written to
// while it was copied: the copy stands at the target and the source stays.
struct MoveOutcome {
    std::string source;
    std::string target;
    int error = 0;
    bool sourceKept = false;

    bool moved() const { return error == 0 && !sourceKept; }
};

// Moves cabinets into one folder, the directory as typed ("" is "/"), held
// open from the start so that every move goes into that same folder. Each
// cabinet is taken from the folder the search found it in: when its path now
// leads to another folder (one swapped for a link, say), it stays where it is
// (ESTALE). Moves never replace a file; see moveFileNoReplace.
class Organiser {
public:
    explicit Organiser(const std::string &directory);

    // `cancelled` is asked during a copy between filesystems; see moveFileNoReplace.
    MoveOutcome move(const FoundCabinet &cabinet, const std::function<bool()> &cancelled = {});

private:
    std::string FDirectory;
    platform::Directory FTarget;
    int FTargetError = 0;
};

// The reason a move failed, in words: the system's text, but for a folder
// that changed since the search.
std::string moveErrorText(int error);

// Why a file stayed where it was, in words: moveErrorText, or that it was
// written to while it was copied (and a copy stands at the target).
std::string stayedText(const MoveOutcome &outcome);

// Whether a mounted filesystem holds user files and is offered as a drive to
// search: not the kernel's own (proc, sysfs, devtmpfs, cgroups and the like),
// nothing below /proc, /sys, /dev or /run (but removable media in /run/media).
bool holdsUserFiles(std::string_view type, std::string_view mountPoint);

} // namespace sarnith::utilities
