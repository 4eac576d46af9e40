// The plan keeps a file's name once: the entry's own name where the file
// keeps it, else a copy in the plan. Both must name the right file after
// the plan and its cabinet readers have moved, over several cabinets.

#include "package/InstallEngine.h"
#include "support/HandCabinets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace sarnith::package;
using sarnith::test::HandFile;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

class Quiet : public InstallReporter {
public:
    void installing(const std::string &, std::size_t, std::size_t, std::uint64_t, std::uint64_t) override {}
    void finished(const std::vector<std::string> &) override {}
};

TEST(InstallPlanNames, OwnAndGivenNamesOverFiveCabinetsStayRightAfterMoves)
{
    ScratchDir dir("plan-names");
    const std::string root = (dir / "root").string();
    // Five cabinets, so that the plan's list of readers grows and moves them.
    std::string disks = "[SourceDisksNames]\r\n", sources = "[SourceDisksFiles]\r\n", section = "[files]\r\n";
    std::vector<std::pair<std::string, std::string>> expected; // name installed, bytes
    for (int c = 1; c <= 5; ++c) {
        std::vector<HandFile> files;
        for (int i = 0; i < 4; ++i) {
            const std::string name = "c" + std::to_string(c) + "-file-with-a-long-name-" + std::to_string(i) + ".bin";
            files.push_back({name, sarnith::test::sampleBytes(100 + static_cast<std::size_t>(10 * c + i),
                                                              static_cast<unsigned>(10 * c + i))});
            sources += name + "=" + std::to_string(c) + "\r\n";
        }
        const std::string cab = "disk" + std::to_string(c) + ".cab";
        writeFile(dir / cab, sarnith::test::handCabinet(files));
        disks += std::to_string(c) + "=d," + cab + "\r\n";
        // Its own name; a name of its own; the same file and name again
        // (planned once); a name given to another entry; its name in
        // another case (the entry found regardless, the name as written).
        section += files[0].name + "\r\n";
        expected.emplace_back(files[0].name, files[0].data);
        section += "given " + std::to_string(c) + ".txt, " + files[1].name + "\r\n";
        expected.emplace_back("given " + std::to_string(c) + ".txt", files[1].data);
        section += "given " + std::to_string(c) + ".txt, " + files[1].name + "\r\n";
        section += files[2].name + "\r\n";
        expected.emplace_back(files[2].name, files[2].data);
        std::string upper = files[3].name;
        upper[0] = 'C';
        section += upper + "\r\n";
        expected.emplace_back(upper, files[3].data);
    }
    writeFile(dir / "demo.inf", "[DefaultInstall]\r\nCopyFiles=files\r\n" + disks
                                    + "[DestinationDirs]\r\nfiles=30,app\r\n" + sources + section);

    InstallPlan first = planInstall(dir / "demo.inf", root);
    const InstallPlan plan = std::move(first);
    ASSERT_EQ(plan.files.size(), expected.size());
    EXPECT_EQ(plan.cabinets.size(), 5u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plan.name(plan.files[i]), expected[i].first) << i;
        EXPECT_EQ(plan.target(plan.files[i]), (fs::path(root) / "app" / expected[i].first).string());
    }
    Quiet quiet;
    const InstallResult result = runInstall(plan, quiet);
    ASSERT_EQ(result.installed.size(), expected.size());
    for (const auto &[name, bytes] : expected)
        EXPECT_EQ(readFile(fs::path(root) / "app" / name), bytes) << name;
}

} // namespace
