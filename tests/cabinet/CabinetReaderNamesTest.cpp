// The reader keeps each entry as a few numbers and every name once in one
// text: names handed out as views must stay right wherever the reader moves,
// and the full list, made only when asked for, must agree with them.

#include "cabinet/CabinetReader.h"
#include "support/HandCabinets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace sarnith::cabinet;
using sarnith::test::HandFile;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

TEST(CabinetReaderNames, ViewsOfNamesOutliveMovesOfTheReaderAndAgreeWithTheList)
{
    ScratchDir dir("reader-names");
    // Short names, long ones (past any small-string buffer) and Latin-1 ones,
    // which grow when made UTF-8.
    std::vector<HandFile> files;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        std::string name = "f" + std::to_string(i);
        if (i % 3 == 1)
            name += std::string(40 + i % 7, 'x') + ".txt";
        if (i % 5 == 2) {
            files.push_back({name + "\xe9", std::string(static_cast<std::size_t>(i), 'd')});
            expected.push_back(name + "\xc3\xa9");
        } else {
            files.push_back({name, std::string(static_cast<std::size_t>(i), 'd')});
            expected.push_back(name);
        }
    }
    writeFile(dir / "names.cab", sarnith::test::handCabinet(files));

    std::vector<CabinetReader> readers;
    readers.push_back(CabinetReader::open((dir / "names.cab").string()));
    std::vector<std::string_view> views;
    for (std::size_t i = 0; i < readers.front().entryCount(); ++i)
        views.push_back(readers.front().entryName(i));
    // The vector moves the reader each time it grows.
    for (int i = 0; i < 20; ++i)
        readers.push_back(CabinetReader::open((dir / "names.cab").string()));
    CabinetReader moved = std::move(readers.front());
    readers.clear();

    ASSERT_EQ(moved.entryCount(), expected.size());
    ASSERT_EQ(moved.entries().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(views[i], expected[i]) << i;
        EXPECT_EQ(moved.entryName(i), expected[i]) << i;
        EXPECT_EQ(moved.entries()[i].name, expected[i]) << i;
        EXPECT_EQ(moved.entrySize(i), files[i].data.size()) << i;
        EXPECT_EQ(moved.entries()[i].size, files[i].data.size()) << i;
    }
    EXPECT_EQ(&moved.entries(), &moved.entries()); // made once
    moved.extract(299, (dir / "last").string());
    EXPECT_EQ(readFile(dir / "last"), files[299].data);
}

} // namespace
