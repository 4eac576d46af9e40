#pragma once

#include "platform/Component.h"
#include "platform/FileIdentity.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace sarnith::utilities {

enum TFileIteratorOption : std::uint8_t {
    fiPath,
    fiDetails,
    fiRecurseFolders
};

// A set of options in one byte, bit 1 << option.
class TFileIteratorOptions {
public:
    constexpr TFileIteratorOptions() = default;
    constexpr TFileIteratorOptions(std::initializer_list<TFileIteratorOption> options)
    {
        for (TFileIteratorOption o : options)
            FBits |= static_cast<std::uint8_t>(1u << o);
    }
    static constexpr TFileIteratorOptions fromBits(std::uint8_t bits)
    {
        TFileIteratorOptions set;
        set.FBits = bits;
        return set;
    }
    constexpr bool contains(TFileIteratorOption o) const { return FBits & (1u << o); }
    constexpr std::uint8_t bits() const { return FBits; }
    constexpr bool operator==(const TFileIteratorOptions &) const = default;

private:
    std::uint8_t FBits = 0;
};
static_assert(sizeof(TFileIteratorOptions) == 1);

// What is known of a reported file when fiDetails is set; zero otherwise.
struct TFileInfo {
    std::int32_t Size = 0; // the low 32 bits of the size
    std::int32_t Time = 0; // local DOS date (high half) and time (low half)
    std::int32_t Attr = 0; // read-only 1, hidden 2, archive 32
};

using TAddFileEvent =
    std::function<void(platform::TComponent *Sender, const std::string &FileName, const TFileInfo &FileInfo)>;
using TAddFileQueryEvent = std::function<void(platform::TComponent *Sender, const std::string &FileName,
                                              const TFileInfo &FileInfo, bool &CanAdd)>;
// A folder the search could not list, or not to the end, and the system's
// error code; its files are missing from the reports.
using TFolderErrorEvent =
    std::function<void(platform::TComponent *Sender, const std::string &FolderName, int ErrorCode)>;

class EFileIteratorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr char kIteratorNotAvailable[] =
    "Iterator is not available at the moment. Please call later, but do call";
inline constexpr char kCannotChangeOptions[] = "Cannot change options on fly. Try later";

// Walks a folder tree from its root folder and reports every regular file
// through events, a query event deciding file by file whether it is reported.
// The search runs on the thread that calls Iterate; it stays on the mounted
// filesystem of the root folder, never follows a symbolic link and never
// enters a folder whose name begins with ".". Names are the filesystem's
// bytes; "/" joins a folder and a name. The depth of the tree is bounded by
// memory only. A folder that cannot be listed is reported through
// OnFolderError, and passed over when nobody listens.
//
// The search state is the one datum other threads touch during a search:
// Stop and Idle may be called from any thread. The event slots are set
// before a search and left alone while it runs.
class TFileIterator : public platform::TComponent {
public:
    enum class TSearchState : std::uint8_t {
        Idle = 0,
        Running = 1,
        Stopping = 2
    };

    explicit TFileIterator(platform::TComponent *owner = nullptr);

    // Runs one whole search on the calling thread. Throws EFileIteratorError
    // when a search is already running, and passes on what a handler throws,
    // after OnTerminate and with the state idle again.
    void Iterate();
    // Asks a running search to end before its next directory entry.
    void Stop();
    bool Idle() const { return FState.load(std::memory_order_acquire) == std::uint8_t(TSearchState::Idle); }

    TFileIteratorOptions Options() const { return FOptions; }
    void SetOptions(TFileIteratorOptions options);
    const std::string &RootFolder() const { return FRootFolder; }
    void SetRootFolder(const std::string &folder);
    // During OnAddFileQuery and OnAddFile: the folder the file lies in, as
    // the search saw it, so that the file can later be found in that very
    // folder and not in whatever its path leads to by then.
    const platform::FileIdentity &currentFolder() const { return FCurrentFolder; }

    TAddFileEvent OnAddFile;
    TAddFileQueryEvent OnAddFileQuery;
    platform::TNotifyEvent OnActivate;
    platform::TNotifyEvent OnTerminate;
    TFolderErrorEvent OnFolderError;

protected:
    virtual void DoAddFile(const std::string &FileName, const TFileInfo &FileInfo);
    virtual void DoAddFileQuery(const std::string &FileName, const TFileInfo &FileInfo, bool &CanAdd);
    virtual void DoActivate();
    virtual void DoTerminate();
    virtual void DoFolderError(const std::string &FolderName, int ErrorCode);

private:
    void checkChangeAllowed() const;
    void SearchFolder(const std::string &root, TFileIteratorOptions options);
    bool stopping() const { return FState.load(std::memory_order_relaxed) == std::uint8_t(TSearchState::Stopping); }

    TFileIteratorOptions FOptions{fiPath, fiDetails, fiRecurseFolders};
    std::atomic<std::uint8_t> FState{std::uint8_t(TSearchState::Idle)};
    std::string FRootFolder = "/";
    std::string FBareName; // the reported name without fiPath
    TFileInfo FInfo;
    platform::FileIdentity FCurrentFolder;
};

} // namespace sarnith::utilities
