#include "utilities/FileIterator.h"

#include "platform/DosAttributes.h"
#include "platform/FolderWalk.h"

#include <exception>
#include <vector>

namespace sarnith::utilities {

namespace {
constexpr std::uint8_t kIdle = std::uint8_t(TFileIterator::TSearchState::Idle);
constexpr std::uint8_t kRunning = std::uint8_t(TFileIterator::TSearchState::Running);
constexpr std::uint8_t kStopping = std::uint8_t(TFileIterator::TSearchState::Stopping);
} // namespace

TFileIterator::TFileIterator(platform::TComponent *owner) : platform::TComponent(owner) {}

void TFileIterator::checkChangeAllowed() const
{
    if (!Loading() && !Idle())
        throw EFileIteratorError(kCannotChangeOptions);
}

void TFileIterator::SetOptions(TFileIteratorOptions options)
{
    checkChangeAllowed();
    FOptions = options;
}

void TFileIterator::SetRootFolder(const std::string &folder)
{
    checkChangeAllowed();
    FRootFolder = folder;
}

void TFileIterator::Stop()
{
    // Only a running search becomes stopping; one that has just ended stays idle.
    std::uint8_t running = kRunning;
    FState.compare_exchange_strong(running, kStopping, std::memory_order_acq_rel);
}

void TFileIterator::Iterate()
{
    if (!Idle())
        throw EFileIteratorError(kIteratorNotAvailable);
    if (!OnAddFile && !OnAddFileQuery)
        return;
    // Two callers that both saw idle: only one of them starts.
    std::uint8_t idle = kIdle;
    if (!FState.compare_exchange_strong(idle, kRunning, std::memory_order_acq_rel))
        throw EFileIteratorError(kIteratorNotAvailable);

    std::exception_ptr failure;
    try {
        DoActivate();
        SearchFolder(FRootFolder, FOptions);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        DoTerminate();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // The last touch of this object: a waiting owner may free it from here on.
    FState.store(kIdle, std::memory_order_release);
    if (failure)
        std::rethrow_exception(failure);
}

// Depth first, one loop over a walk that holds the open folders, so that
// neither open descriptors nor the stack limit how deep it goes. `folder` is
// the current folder's text without a final "/"; it grows by "/" and a name
// for each folder entered and shrinks back on the way up.
void TFileIterator::SearchFolder(const std::string &root, TFileIteratorOptions options)
{
    std::string folder = root;
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    platform::FolderWalk walk;
    // "" + "/" is the root of the filesystem.
    if (const int error = walk.start(folder + '/')) {
        DoFolderError(folder.empty() ? "/" : folder, error);
        return;
    }
    std::vector<std::size_t> lengths; // the parent folders' text lengths
    platform::FolderWalk::Entry entry;
    int error = 0;
    while (!stopping()) {
        if (!walk.next(entry, error)) {
            if (error)
                DoFolderError(folder.empty() ? "/" : folder, error);
            if (!walk.leave())
                break;
            folder.resize(lengths.back());
            lengths.pop_back();
            continue;
        }
        const std::size_t length = folder.size();
        if (entry.kind == platform::FolderWalk::Kind::Folder) {
            if (entry.name[0] == '.' || !options.contains(fiRecurseFolders))
                continue;
            folder.append(1, '/').append(entry.name);
            const int entered = walk.enter(entry.name);
            if (entered == 0) {
                lengths.push_back(length);
                continue;
            }
            if (entered != platform::FolderWalk::kPassedOver)
                DoFolderError(folder, entered);
            folder.resize(length);
            continue;
        }
        if (entry.kind != platform::FolderWalk::Kind::File)
            continue;
        if (options.contains(fiDetails)) {
            platform::FileDetails details;
            FInfo = {};
            if (walk.details(entry.name, details)) {
                std::uint16_t date = 0, time = 0;
                platform::dosDateTime(details.modified, date, time);
                FInfo.Size = static_cast<std::int32_t>(static_cast<std::uint32_t>(details.size));
                FInfo.Time = static_cast<std::int32_t>((std::uint32_t(date) << 16) | time);
                FInfo.Attr = platform::dosAttributes(entry.name, details.mode);
            }
        }
        FCurrentFolder = walk.folder();
        bool canAdd = true;
        const std::string *name = &FBareName;
        if (options.contains(fiPath)) {
            folder.append(1, '/').append(entry.name);
            name = &folder;
        } else {
            FBareName.assign(entry.name);
        }
        DoAddFileQuery(*name, FInfo, canAdd);
        if (canAdd)
            DoAddFile(*name, FInfo);
        folder.resize(length);
    }
}

void TFileIterator::DoAddFile(const std::string &FileName, const TFileInfo &FileInfo)
{
    if (OnAddFile)
        OnAddFile(this, FileName, FileInfo);
}

void TFileIterator::DoAddFileQuery(const std::string &FileName, const TFileInfo &FileInfo, bool &CanAdd)
{
    if (OnAddFileQuery)
        OnAddFileQuery(this, FileName, FileInfo, CanAdd);
}

void TFileIterator::DoActivate()
{
    if (OnActivate)
        OnActivate(this);
}

void TFileIterator::DoTerminate()
{
    if (OnTerminate)
        OnTerminate(this);
}

void TFileIterator::DoFolderError(const std::string &FolderName, int ErrorCode)
{
    if (OnFolderError)
        OnFolderError(this, FolderName, ErrorCode);
}

} // namespace sarnith::utilities
