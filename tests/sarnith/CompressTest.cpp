#include "Harness.h"

#include "cabinet/CabinetReader.h"
#include "sarnith/HelpSystem.h"
#include "sarnith/StatusStrip.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace sarnith::test {
namespace {

using namespace sarnith::widgets;

using CompressTest = SettingsSandbox;

const QString kRefusal = QStringLiteral("You must select File | New and fill in the options for this cab file "
                                        "before you can compress the file list.");

// Runs Compress Files as the menu does.
void compress(Harness &h)
{
    h.window->runCommand([&] { h.window->compressFiles(); });
}

QString listCabinet(const QString &path)
{
    QProcess lister;
    lister.start("cabextract", {"-l", path});
    if (!lister.waitForFinished(30000) || lister.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(lister.readAllStandardOutput());
}

TEST_F(CompressTest, RefusedWithoutSettingsAndHelpOpensItsTopic)
{
    Harness h;
    h.addFiles({makeFile("a.txt")});
    h.window->messages().setNextAnswer(QMessageBox::Help);
    h.action("CompressFiles1")->trigger();
    ASSERT_EQ(h.window->messages().shown().size(), 1);
    const Messages::Shown &box = h.window->messages().shown().first();
    EXPECT_EQ(box.kind, Messages::Kind::Error);
    EXPECT_EQ(box.text, kRefusal);
    EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Help);
    EXPECT_EQ(h.window->help().currentPage(), HelpSystem::topicUrl(1001));
    // Refused before the learning step: nothing counted.
    EXPECT_FALSE(setting("AIInt").isValid());

    h.window->toolButtons().at(2)->click();
    EXPECT_EQ(h.window->messages().shown().size(), 2);
    EXPECT_EQ(h.window->messages().shown().last().text, kRefusal);
}

TEST_F(CompressTest, RunFromTheWindowWritesACabinetThatCabextractReads)
{
    Harness h;
    h.answerNewCab("setup1", FFiles.filePath("out"));
    ASSERT_TRUE(QDir().mkpath(FFiles.filePath("out")));
    h.action("NewCab1")->trigger();
    h.addFiles(
        {makeFile("in/c.txt", "cccc\n"), makeFile("in/a.txt", "a\n"), makeFile("in/b.txt", QByteArray(5000, 'b'))});
    compress(h);
    EXPECT_TRUE(h.window->messages().shown().isEmpty());
    EXPECT_EQ(h.window->statusStrip().panelText(0), " Done");
    EXPECT_TRUE(h.window->statusStrip().statusBar()->isVisibleTo(h.window.get()));
    EXPECT_EQ(h.window->statusStrip().progressBar()->maximum(), 3);
    EXPECT_EQ(h.window->statusStrip().progressBar()->value(), 3);
    EXPECT_EQ(h.window->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(h.window->fileListView().cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(setting("AIInt").toString(), "0");

    const QString listing = listCabinet(FFiles.filePath("out/setup1.cab"));
    ASSERT_FALSE(listing.isEmpty());
    const qsizetype c = listing.indexOf("c.txt"), b = listing.indexOf("b.txt"), a = listing.indexOf("a.txt");
    ASSERT_GE(c, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(a, 0);
    // Stored from the last row to the first.
    EXPECT_LT(c, b);
    EXPECT_LT(b, a);
    EXPECT_TRUE(listing.contains("5000"));

    // A second run starts its progress at zero again and replaces the cabinet.
    h.window->clearList();
    h.addFiles({makeFile("in/only.txt")});
    compress(h);
    EXPECT_EQ(h.window->statusStrip().progressBar()->maximum(), 1);
    EXPECT_EQ(h.window->statusStrip().progressBar()->value(), 1);
    const QString second = listCabinet(FFiles.filePath("out/setup1.cab"));
    EXPECT_TRUE(second.contains("only.txt"));
    EXPECT_FALSE(second.contains("c.txt"));
}

TEST_F(CompressTest, MissingStubReachesTheGeneralErrorBoxAndKeepsTheCabinet)
{
    // The stub is looked for in the directory the window was created in.
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FFiles.path()));
    Harness h;
    QDir::setCurrent(started);
    EXPECT_EQ(h.window->stubPath(), FFiles.filePath("extract.exe"));

    ASSERT_TRUE(QDir().mkpath(FFiles.filePath("out")));
    h.answerNewCab("pkg", FFiles.filePath("out"), true);
    h.action("NewCab1")->trigger();
    h.addFiles({makeFile("x.txt")});
    compress(h);
    ASSERT_EQ(h.window->messages().shown().size(), 1);
    EXPECT_EQ(h.window->messages().shown().first().text, "File not found.");
    EXPECT_EQ(h.window->messages().shown().first().title, "pkg - Sarnith Pro");
    EXPECT_EQ(h.window->statusStrip().panelText(0), " Failed");
    EXPECT_TRUE(QFile::exists(FFiles.filePath("out/pkg.cab")));
    EXPECT_FALSE(QFile::exists(FFiles.filePath("out/pkg.exe")));
    EXPECT_EQ(setting("AIInt").toString(), "1");
}

TEST_F(CompressTest, SelfExtractingRunPutsTheStubInFrontOfTheCabinet)
{
    const QByteArray stub = "MZ stand-in stub " + QByteArray(3000, 's');
    makeFile("start/extract.exe", stub);
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FFiles.filePath("start")));
    Harness h;
    QDir::setCurrent(started);

    ASSERT_TRUE(QDir().mkpath(FFiles.filePath("out")));
    h.answerNewCab("pkg", FFiles.filePath("out"), true);
    h.action("NewCab1")->trigger();
    h.addFiles({makeFile("y.txt", "why\n")});
    compress(h);
    EXPECT_TRUE(h.window->messages().shown().isEmpty());
    EXPECT_FALSE(QFile::exists(FFiles.filePath("out/pkg.cab")));
    QFile program(FFiles.filePath("out/pkg.exe"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    EXPECT_TRUE(bytes.startsWith(stub));
    EXPECT_EQ(bytes.mid(stub.size(), 4), "MSCF");
    EXPECT_EQ(setting("AIInt").toString(), "1");
}

// "For Windows" beside "Make Self Extracting": offered only with it, off by
// default, remembered for the next start, and the run then takes the Windows
// helper stub while the starting folder's extract.exe stays the Linux one.
TEST_F(CompressTest, WindowsTargetTakesTheWindowsStubAndIsRemembered)
{
    const QByteArray linuxStub = "ELF stand-in stub " + QByteArray(2000, 'l');
    const QByteArray windowsStub = "MZ windows stand-in stub " + QByteArray(2500, 'w');
    makeFile("start/extract.exe", linuxStub);
    makeFile("bin/extract-windows.exe", windowsStub);
    const std::string helpers = FFiles.filePath("bin/").toStdString();
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FFiles.filePath("start")));
    auto h = std::make_unique<Harness>(QStringList{QStringLiteral("sarnith"), QStringLiteral("/noquery")}, helpers);
    QDir::setCurrent(started);
    EXPECT_FALSE(h->window->windowsTarget());
    EXPECT_EQ(h->window->windowsStubPath(), FFiles.filePath("bin/extract-windows.exe"));

    ASSERT_TRUE(QDir().mkpath(FFiles.filePath("out")));
    const QString file = makeFile("w.txt", "for windows\n");
    auto runFor = [&](bool windows) {
        h->onDialog = [&, windows](QDialog &dialog) {
            auto &newCab = dynamic_cast<NewCabinetDialog &>(dialog);
            EXPECT_EQ(newCab.windowsBox()->text(), "For &Windows");
            newCab.selfExtractingBox()->setChecked(false);
            EXPECT_FALSE(newCab.windowsBox()->isEnabled());
            newCab.selfExtractingBox()->setChecked(true);
            EXPECT_TRUE(newCab.windowsBox()->isEnabled());
            newCab.nameEdit()->setText("pkg");
            newCab.directoryEdit()->setText(FFiles.filePath("out"));
            newCab.windowsBox()->setChecked(windows);
            newCab.okButton()->click();
            return newCab.result();
        };
        h->action("NewCab1")->trigger();
        h->addFiles({file});
        compress(*h);
        EXPECT_TRUE(h->window->messages().shown().isEmpty());
        QFile program(FFiles.filePath("out/pkg.exe"));
        EXPECT_TRUE(program.open(QIODevice::ReadOnly));
        return program.readAll();
    };
    QByteArray bytes = runFor(true);
    EXPECT_TRUE(bytes.startsWith(windowsStub));
    EXPECT_EQ(bytes.mid(windowsStub.size(), 4), "MSCF");
    EXPECT_EQ(setting("SelfExtractingTarget").toString(), "windows");

    // The next start offers the same choice, ticked.
    h.reset();
    ASSERT_TRUE(QDir::setCurrent(FFiles.filePath("start")));
    h = std::make_unique<Harness>(QStringList{QStringLiteral("sarnith"), QStringLiteral("/noquery")}, helpers);
    QDir::setCurrent(started);
    EXPECT_TRUE(h->window->windowsTarget());
    bytes = runFor(false);
    EXPECT_TRUE(bytes.startsWith(linuxStub));
    EXPECT_EQ(setting("SelfExtractingTarget").toString(), "linux");
}

TEST_F(CompressTest, CabinetThatCannotBeCreatedIsReported)
{
    Harness h;
    h.answerNewCab("pkg", FFiles.filePath("no/such/dir"));
    h.action("NewCab1")->trigger();
    compress(h);
    ASSERT_EQ(h.window->messages().shown().size(), 1);
    EXPECT_EQ(h.window->messages().shown().first().text, "Could not create the file specified. Aborting...");
    EXPECT_EQ(h.window->messages().shown().first().kind, Messages::Kind::Error);
    EXPECT_EQ(h.window->statusStrip().panelText(0), " Failed");
}

// A variable of this process for one test, and the zone it implies.
class EnvironmentValue {
public:
    EnvironmentValue(const char *name, const QByteArray &value)
        : FName(name), FWasSet(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name))
    {
        qputenv(name, value);
        tzset();
    }
    ~EnvironmentValue()
    {
        if (FWasSet)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
        tzset();
    }
    void set(const QByteArray &value) { qputenv(FName, value); }

private:
    const char *FName;
    bool FWasSet;
    QByteArray FOld;
};

TEST_F(CompressTest, SourceDateEpochClampsStoredTimesAndAMalformedOneIsShown)
{
    // Fourteen hours east of UTC, so that a local time would show.
    EnvironmentValue zone("TZ", "XYZ-14");
    EnvironmentValue epoch("SOURCE_DATE_EPOCH", "1000000000"); // 2001-09-09 01:46:40 UTC
    Harness h;
    ASSERT_TRUE(QDir().mkpath(FFiles.filePath("out")));
    h.answerNewCab("pkg", FFiles.filePath("out"));
    h.action("NewCab1")->trigger();
    const QString newer = makeFile("in/newer.txt"), older = makeFile("in/older.txt");
    const struct timespec newerTimes[2] = {{1700000000, 0}, {1700000000, 0}};
    const struct timespec olderTimes[2] = {{946684803, 0}, {946684803, 0}}; // 2000-01-01 00:00:03 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, newer.toLocal8Bit().constData(), newerTimes, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, older.toLocal8Bit().constData(), olderTimes, 0), 0);
    h.addFiles({newer, older});
    compress(h);
    EXPECT_TRUE(h.window->messages().shown().isEmpty());
    EXPECT_EQ(h.window->statusStrip().panelText(0), " Done");
    const auto stored = cabinet::CabinetReader::open(FFiles.filePath("out/pkg.cab").toStdString());
    ASSERT_EQ(stored.entries().size(), 2u);
    for (const auto &e : stored.entries()) {
        SCOPED_TRACE(e.name);
        const std::vector<int> expected =
            e.name == "newer.txt" ? std::vector<int>{2001, 9, 9, 1, 46, 40} : std::vector<int>{2000, 1, 1, 0, 0, 2};
        EXPECT_EQ((std::vector<int>{e.year, e.month, e.day, e.hour, e.minute, e.second}), expected);
    }

    // A value that is no count of seconds: named in an error box, the
    // cabinet of the last run left as it was.
    const std::string before = readFile(FFiles.filePath("out/pkg.cab").toStdString());
    epoch.set("last tuesday");
    compress(h);
    ASSERT_EQ(h.window->messages().shown().size(), 1);
    EXPECT_EQ(h.window->messages().shown().first().kind, Messages::Kind::Error);
    EXPECT_EQ(h.window->messages().shown().first().text,
              "SOURCE_DATE_EPOCH is not a decimal count of seconds since 1970: \"last tuesday\"");
    EXPECT_EQ(h.window->statusStrip().panelText(0), " Failed");
    EXPECT_EQ(QDir(FFiles.filePath("out")).entryList(QDir::Files), QStringList{"pkg.cab"});
    EXPECT_TRUE(readFile(FFiles.filePath("out/pkg.cab").toStdString()) == before);
}

} // namespace
} // namespace sarnith::test
