#include "toolwindows/OrganiseDialog.h"
#include "support/Gate.h"
#include "support/PrivateMounts.h"
#include "support/TestSupport.h"
#include "toolwindows/FindFileAnimation.h"
#include "utilities/FileIterator.h"
#include "widgets/DesktopServices.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace sarnith::test {
namespace {

namespace fs = std::filesystem;
using namespace sarnith::toolwindows;
using namespace sarnith::utilities;
using platform::TComponent;
using widgets::DesktopServices;
using widgets::Messages;

// A drive of its own: a tmpfs mounted before the dialog opens, so that the
// drive selector offers it.
struct OrganiseFixture : ::testing::Test {
    ScratchDir dir{"organise"};
    PrivateMounts mounts;
    QString drive = QString::fromStdString((dir / "drive").string());
    QString store = QString::fromStdString((dir / "store").string());
    Messages messages;
    DesktopServices services;
    Gate gate, secondGate; // opened at the end whatever happened, before the dialog goes
    std::unique_ptr<OrganiseDialog> dialog;

    void TearDown() override
    {
        gate.release();
        secondGate.release();
    }

    void SetUp() override
    {
        fs::create_directory(dir / "drive");
        fs::create_directory(dir / "store");
        if (!mounts.tmpfs(drive.toStdString()))
            GTEST_SKIP() << "mounting is not permitted here";
        for (const char *name : {"X.CAB", "x.Cab", "sub/x.cab", "sub/deeper/.hidden.cab", "x.cab.old", "x.cabinet",
                                 ".cache/cached.cab", "readme.txt"}) {
            fs::create_directories((fs::path(drive.toStdString()) / name).parent_path());
            writeFile(fs::path(drive.toStdString()) / name, name);
        }
        messages.setRecording(true);
        services.chooseDirectory = [this](QWidget *) { return store; };
        dialog = std::make_unique<OrganiseDialog>(messages, services);
        dialog->show();
    }

    void chooseDrive()
    {
        const int index = dialog->driveBox()->findData(drive);
        ASSERT_GE(index, 0) << "the test drive is not offered";
        dialog->driveBox()->setCurrentIndex(index);
        ASSERT_EQ(dialog->iterator().RootFolder(), drive.toStdString());
    }

    // Holds the worker at its first query until the gate opens.
    void holdSearch(Gate &gate)
    {
        auto query = dialog->iterator().OnAddFileQuery;
        dialog->iterator().OnAddFileQuery = [query, &gate](TComponent *sender, const std::string &name,
                                                           const TFileInfo &info, bool &canAdd) {
            gate.pass();
            query(sender, name, info, canAdd);
        };
    }

    QStringList entries() const
    {
        QStringList names;
        for (int row = 0; row < dialog->list()->count(); ++row) {
            EXPECT_EQ(dialog->list()->item(row)->checkState(), Qt::Checked);
            names.append(dialog->list()->item(row)->text().mid(drive.size()));
        }
        names.sort();
        return names;
    }

    // Search, Stop, Organise, Close enabled; the animation playing.
    std::array<bool, 5> state() const
    {
        return {dialog->searchButton()->isEnabled(), dialog->stopButton()->isEnabled(),
                dialog->organiseButton()->isEnabled(), dialog->closeButton()->isEnabled(),
                dialog->animation()->isActive()};
    }
    bool searched() const { return dialog->iterator().Idle() && dialog->organiseButton()->isEnabled(); }
};

constexpr std::array<bool, 5> kOpened = {true, false, false, true, false};
constexpr std::array<bool, 5> kSearching = {true, true, false, false, true};
constexpr std::array<bool, 5> kStopping = {true, true, false, false, false};
constexpr std::array<bool, 5> kSearched = {true, false, true, true, false};

TEST_F(OrganiseFixture, ControlsAndTheStartingDrive)
{
    EXPECT_EQ(dialog->objectName(), QStringLiteral("Form6"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Organise Cabs"));
    EXPECT_GE(dialog->width(), 462);
    EXPECT_GE(dialog->height(), 371);
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    const std::pair<const char *, const char *> texts[] = {{"Label6", "Drive to search:"},
                                                           {"Label3", "Directory to store cab files:"},
                                                           {"Label5", "Uncheck any files you do not wish to move."}};
    for (const auto &[name, text] : texts)
        EXPECT_EQ(dialog->findChild<QLabel *>(QLatin1String(name))->text(), QLatin1String(text));
    const std::pair<QPushButton *, const char *> buttons[] = {{dialog->searchButton(), "&Search"},
                                                              {dialog->stopButton(), "&Stop"},
                                                              {dialog->organiseButton(), "&Organise"},
                                                              {dialog->closeButton(), "&Close"}};
    for (const auto &[button, text] : buttons)
        EXPECT_EQ(button->text(), QLatin1String(text));
    EXPECT_TRUE(dialog->searchButton()->isDefault());
    EXPECT_EQ(state(), kOpened);
    EXPECT_EQ(dialog->iterator().Options(), (TFileIteratorOptions{fiPath, fiDetails, fiRecurseFolders}));

    // The selector starts on the current directory's drive, which is already the root folder.
    const QString current = QStorageInfo(QDir::currentPath()).rootPath();
    EXPECT_EQ(dialog->driveBox()->currentData().toString(), current);
    EXPECT_EQ(dialog->iterator().RootFolder(), current.toStdString());
    for (int i = 0; i < dialog->driveBox()->count(); ++i) {
        const QString root = dialog->driveBox()->itemData(i).toString();
        EXPECT_FALSE(root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")))
            << root.toStdString();
    }

    dialog->browseButton()->click();
    EXPECT_EQ(dialog->directoryEdit()->text(), store);
}

TEST_F(OrganiseFixture, F1AndTheContextHelpButtonOpenTheControlsPage)
{
    QList<int> shown;
    dialog->showHelp = [&shown](int context) { shown.append(context); };
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    const std::pair<QWidget *, QList<int>> focused[] = {{dialog->driveBox(), {10}},   {dialog->directoryEdit(), {11}},
                                                        {dialog->list(), {12}},       {dialog->searchButton(), {2}},
                                                        {dialog->closeButton(), {2}}, {dialog->browseButton(), {}}};
    for (const auto &[control, pages] : focused) {
        shown.clear();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_F1);
        EXPECT_EQ(shown, pages) << control->objectName().toStdString();
    }
    // Stop and Organise cannot take the focus yet; a click in context help mode reaches them.
    for (QPushButton *control : {dialog->stopButton(), dialog->organiseButton()}) {
        shown.clear();
        const QPoint centre = control->rect().center();
        QHelpEvent whatsThis(QEvent::WhatsThis, centre, control->mapToGlobal(centre));
        QApplication::sendEvent(control, &whatsThis);
        EXPECT_EQ(shown, QList<int>{2}) << control->objectName().toStdString();
    }
}

TEST_F(OrganiseFixture, TheButtonsFollowTheSearchAndTheListHoldsCabinetsOnly)
{
    chooseDrive();
    holdSearch(gate);
    dialog->searchButton()->click();
    EXPECT_EQ(state(), kSearching);
    ASSERT_TRUE(gate.waitArrived());
    // Another drive while the search runs: refused, the old root stays in force.
    const int other = dialog->driveBox()->currentIndex() == 0 ? 1 : 0;
    if (dialog->driveBox()->count() > 1) {
        dialog->driveBox()->setCurrentIndex(other);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown().at(0).kind, Messages::Kind::Error);
        EXPECT_EQ(messages.shown().at(0).text, QStringLiteral("Cannot change options on fly. Try later."));
        EXPECT_EQ(dialog->iterator().RootFolder(), drive.toStdString());
    }
    dialog->searchButton()->click(); // refused by the iterator; the search goes on
    EXPECT_EQ(state(), kSearching);
    // Its worker is refused only while the first search still runs.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->runningSearches(), 1, 20000);
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(searched(), 20000);
    EXPECT_EQ(state(), kSearched);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("/X.CAB"), QStringLiteral("/sub/deeper/.hidden.cab"),
                                      QStringLiteral("/sub/x.cab"), QStringLiteral("/x.Cab")}));

    // A new search empties the list first; Stop leaves what was found, checked.
    holdSearch(secondGate);
    dialog->searchButton()->click();
    ASSERT_TRUE(secondGate.waitArrived());
    QTRY_COMPARE(dialog->list()->count(), 0);
    dialog->stopButton()->click();
    EXPECT_EQ(state(), kStopping);
    secondGate.release();
    QTRY_VERIFY_WITH_TIMEOUT(searched(), 20000);
    EXPECT_EQ(state(), kSearched);
    EXPECT_LE(dialog->list()->count(), 1);
}

TEST_F(OrganiseFixture, OrganiseMovesTheCheckedEntriesAndDropsThemFromTheList)
{
    chooseDrive();
    writeFile(dir / "store" / "X.CAB", "already there");
    dialog->searchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(searched(), 20000);
    ASSERT_EQ(dialog->list()->count(), 4);
    dialog->findChild<QAction *>(QStringLiteral("UncheckAll1"))->trigger();
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(dialog->list()->item(row)->checkState(), Qt::Unchecked);
    dialog->findChild<QAction *>(QStringLiteral("CheckAll1"))->trigger();
    QListWidgetItem *kept = dialog->list()->findItems(QStringLiteral("/sub/x.cab"), Qt::MatchEndsWith).at(0);
    kept->setCheckState(Qt::Unchecked);
    dialog->directoryEdit()->setText(store);
    dialog->organiseButton()->click();

    ASSERT_EQ(dialog->list()->count(), 1);
    EXPECT_EQ(dialog->list()->item(0)->text(), drive + QStringLiteral("/sub/x.cab"));
    const fs::path d = drive.toStdString();
    EXPECT_EQ(readFile(dir / "store" / "X.CAB"), "already there");
    EXPECT_EQ(readFile(d / "X.CAB"), "X.CAB");             // its name was taken: it stays
    EXPECT_EQ(readFile(dir / "store" / "x.Cab"), "x.Cab"); // across filesystems
    EXPECT_EQ(readFile(dir / "store" / ".hidden.cab"), "sub/deeper/.hidden.cab");
    EXPECT_FALSE(fs::exists(d / "x.Cab"));
    EXPECT_TRUE(fs::exists(d / "sub" / "x.cab"));
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown().at(0).kind, Messages::Kind::Information);
    // The file that stayed is said in the same box, with its reason.
    EXPECT_EQ(messages.shown().at(0).text, QStringLiteral("Vantrel Sarnith has finished moving your file(s).\n\n"
                                                          "1 of them stayed where they were:\n")
                                               + drive + QStringLiteral("/X.CAB: File exists"));

    // Nothing checked: nothing moves, nothing leaves, the message still comes.
    kept->setCheckState(Qt::Unchecked);
    dialog->organiseButton()->click();
    EXPECT_EQ(dialog->list()->count(), 1);
    EXPECT_EQ(messages.shown().size(), 2);
}

// The finishing message stays, and the files that did not move are counted
// in the same box, the first ten by name with the reason each stayed.
TEST_F(OrganiseFixture, TheFinishingMessageSaysWhichFilesStayedAndWhy)
{
    chooseDrive();
    const QString finished = QStringLiteral("Vantrel Sarnith has finished moving your file(s).");
    const fs::path d = drive.toStdString();
    const struct {
        const char *label;
        int extraCabinets;     // written on the drive besides the fixture's four
        const char *directory; // below the scratch folder
        QString expectedStart;
        const char *expectedEnd;
        int lineBreaks;
    } cases[] = {
        {"every file moved", 0, "store", finished, "", 0},
        {"the folder to store them is missing", 0, "missing",
         finished + QStringLiteral("\n\n4 of them stayed where they were:\n"), ": No such file or directory", 2 + 4},
        {"more than ten stayed", 8, "missing", finished + QStringLiteral("\n\n12 of them stayed where they were:\n"),
         ": No such file or directory\n... and 2 more.", 2 + 10 + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        for (int i = 0; i < c.extraCabinets; ++i)
            writeFile(d / ("extra" + std::to_string(i) + ".cab"), "extra");
        messages.clearShown();
        dialog->searchButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(searched(), 20000);
        dialog->directoryEdit()->setText(QString::fromStdString((dir / c.directory).string()));
        dialog->organiseButton()->click();
        ASSERT_EQ(messages.shown().size(), 1);
        const QString text = messages.shown().at(0).text;
        EXPECT_EQ(messages.shown().at(0).kind, Messages::Kind::Information);
        EXPECT_TRUE(text.startsWith(c.expectedStart)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromLatin1(c.expectedEnd))) << text.toStdString();
        EXPECT_EQ(text.count(QLatin1Char('\n')), c.lineBreaks) << text.toStdString();
        // The moved cabinets go back to the drive for the next case.
        std::vector<fs::path> moved;
        for (const auto &entry : fs::directory_iterator(dir / "store"))
            moved.push_back(entry.path());
        for (const fs::path &file : moved) {
            fs::copy_file(file, d / file.filename());
            fs::remove(file);
        }
    }
}

TEST_F(OrganiseFixture, ClosingDuringASearchStopsItAndWaitsWhileEventsArrive)
{
    chooseDrive();
    holdSearch(gate);
    dialog->searchButton()->click();
    ASSERT_TRUE(gate.waitArrived());
    // The worker is let go only once the close is waiting.
    QTimer::singleShot(0, dialog.get(), [this] { gate.release(); });
    dialog->reject();
    EXPECT_TRUE(dialog->iterator().Idle());
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset();
    QCoreApplication::sendPostedEvents(); // whatever was still queued went with the dialog
}

// Closed, freed or moved to another drive at once after Search, again and
// again: the window waits for every worker it started, also one that has not
// begun to run, so none touches the iterator or the window after they go.
TEST_F(OrganiseFixture, RightAfterSearchEveryWorkerIsWaitedFor)
{
    enum class Then {
        Close,
        Free,
        ChangeDriveAndClose,
        SearchTwiceAndFree
    };
    for (int round = 0; round < 24; ++round) {
        const Then then = Then(round % 4);
        SCOPED_TRACE(round);
        auto window = std::make_unique<OrganiseDialog>(messages, services);
        window->show();
        const int index = window->driveBox()->findData(drive);
        ASSERT_GE(index, 0);
        window->driveBox()->setCurrentIndex(index);
        window->searchButton()->click();
        switch (then) {
        case Then::Close:
            window->reject();
            EXPECT_EQ(window->runningSearches(), 0);
            EXPECT_TRUE(window->iterator().Idle());
            break;
        case Then::ChangeDriveAndClose:
            window->driveBox()->setCurrentIndex(index == 0 ? 1 : 0);
            window->reject();
            EXPECT_EQ(window->runningSearches(), 0);
            break;
        case Then::SearchTwiceAndFree:
            window->searchButton()->click();
            break;
        case Then::Free:
            break;
        }
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace
} // namespace sarnith::test
