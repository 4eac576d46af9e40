#pragma once

#include <cstdint>
#include <string>

namespace sarnith::cabinet {

// How a compression run talks to whoever started it: the main window shows
// these on its status strip and in message boxes; the command line prints them.
class CompressionReporter {
public:
    virtual ~CompressionReporter() = default;

    // The hourglass cursor on (true) and off again (false).
    virtual void setBusy(bool busy) = 0;
    // Text of status panel 0.
    virtual void setStatusText(const std::string &text) = 0;
    // Lets pending window messages through.
    virtual void processEvents() = 0;
    // The learning step of the self-extracting preference, with the setting as it stands.
    virtual void learn(bool selfExtracting) = 0;
    // Files are about to be added: progress range 0..count at position 0, the
    // status bar hidden so that the caption and the progress bar show.
    virtual void beginAdding(int count) = 0;
    // Advances the progress bar by one.
    virtual void stepAdding() = 0;
    // How far the file being added is: `done` of its `size` bytes read (the
    // size 0 until it is open). Only a reporter that shows bytes needs it.
    virtual void fileProgress(const std::string & /*fullPath*/, std::uint64_t /*done*/, std::uint64_t /*size*/) {}
    // The status bar shows again.
    virtual void endAdding() = 0;
    // An error box with a single OK button.
    virtual void showError(const std::string &text) = 0;
    // A plain message box (no icon) with a single OK button.
    virtual void showMessage(const std::string &text) = 0;
    // A file that could not be stored, with the interface's error code and
    // the reason behind it; the window says nothing, the command line reports it.
    virtual void fileNotStored(const std::string & /*fullPath*/, int /*fciError*/, const std::string & /*reason*/) {}
    // The cause behind the text just shown, and the path it concerns: the
    // window keeps its text alone, the command line adds this as a second line.
    virtual void showReason(const std::string & /*path*/, const std::string & /*reason*/) {}
    // True once the user has asked to stop: the run adds no more files, removes
    // the cabinet it was writing and makes no program of it.
    virtual bool cancelled() { return false; }
};

// A reporter without a window: cursor, status strip, progress bar and the
// learning step mean nothing to it; it still has to say what went wrong.
class HeadlessReporter : public CompressionReporter {
public:
    void setBusy(bool) override {}
    void setStatusText(const std::string &) override {}
    void processEvents() override {}
    void learn(bool) override {}
    void beginAdding(int) override {}
    void stepAdding() override {}
    void endAdding() override {}
};

} // namespace sarnith::cabinet
