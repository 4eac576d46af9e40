#pragma once

#include "cabinet/CompressionRun.h"
#include "cabinet/Fci.h"
#include "support/TestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace sarnith::test {

// Deterministic bytes: text that compresses well, or noise that does not.
std::string textBytes(std::size_t size, unsigned seed = 1);
std::string noiseBytes(std::size_t size, unsigned seed = 1);
// 66 letters of a, b, c, d in which no three-letter run repeats: deflate
// finds no match, yet the skewed letters are worth a dynamic Huffman block.
std::string withoutMatches();
// Sets a file's last-write time to the given local time.
void setLocalTime(const std::string &path, int year, int month, int day, int hour, int minute, int second);

// A row of the file list for a path.
cabinet::FileRow rowFor(const std::string &fullPath);

// One file the cabinet should hold, in cabinet order.
struct ExpectedFile {
    std::string name;
    std::string sourcePath; // its bytes, time and attributes are compared
};

// Reads the cabinet back with cabextract, gcab and 7zz: each must list the
// same names in the same order with the same sizes and DOS times, and extract
// the same bytes. Attributes are checked through gcab's and 7zz's listings.
// gcab cannot read a cabinet that holds one name twice: then it must refuse it
// with its own message, and the other two must read it.
// Returns an empty string when all agree, else what went wrong.
std::string readBackByAll(const std::string &cabinetPath, const std::vector<ExpectedFile> &expected);

// Records every call of a compression run, in order.
class RecordingReporter : public cabinet::CompressionReporter {
public:
    std::vector<std::string> calls;
    // Called from stepAdding(), to change the world in the middle of a run.
    std::function<void()> onStep;

    void setBusy(bool busy) override { calls.push_back(busy ? "busy" : "normal cursor"); }
    void setStatusText(const std::string &text) override { calls.push_back("status:" + text); }
    void processEvents() override { calls.push_back("events"); }
    void learn(bool selfExtracting) override { calls.push_back(selfExtracting ? "learn:on" : "learn:off"); }
    void beginAdding(int count) override { calls.push_back("begin:" + std::to_string(count)); }
    void stepAdding() override
    {
        calls.push_back("step");
        if (onStep)
            onStep();
    }
    void endAdding() override { calls.push_back("end"); }
    void showError(const std::string &text) override { calls.push_back("error:" + text); }
    void showMessage(const std::string &text) override { calls.push_back("message:" + text); }
    void fileNotStored(const std::string &fullPath, int fciError, const std::string &reason) override
    {
        calls.push_back("not stored:" + fullPath + ":" + std::to_string(fciError));
        reasons.push_back(fullPath + ": " + reason);
    }
    // The reasons go apart from the calls: the window shows none of them.
    void showReason(const std::string &path, const std::string &reason) override
    {
        reasons.push_back(path + ": " + reason);
    }
    bool cancelled() override { return stop; }

    std::vector<std::string> reasons;
    // Set (from onStep, say) to ask the run to stop.
    bool stop = false;

    // The calls that show the user something.
    std::vector<std::string> boxes() const;
};

// The settings of one cabinet written straight through the interface at
// PATH: its name, folder, size limits and a fixed set id.
cabinet::CCAB cabinetSettingsFor(const std::string &path, cabinet::ULONG maxSize, cabinet::ULONG folderThreshold);

} // namespace sarnith::test
