#include "sarnith/Harness.h"

#include "toolwindows/CabinetInfoDialogs.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace sarnith::test {
namespace {

using namespace sarnith::widgets;

using toolwindows::CabinetInfoDialog;
using toolwindows::CabinetListingDialog;

const QString kListingError = QStringLiteral("There was an error getting the required information");

// The cabinet information dialogs, reached through the hidden "&Get Info"
// item, in a scratch folder as the current directory.
struct CabinetInfoTest : SettingsSandbox {
    QString previous = QDir::currentPath();

    void SetUp() override
    {
        SettingsSandbox::SetUp();
        QDir::setCurrent(FFiles.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }

    // A cabinet holding one file, member.txt, made by gcab.
    QString makeCabinet(const QString &name)
    {
        makeFile(QStringLiteral("member.txt"));
        QProcess gcab;
        gcab.setWorkingDirectory(FFiles.path());
        gcab.start(QStringLiteral("gcab"), {QStringLiteral("-c"), name, QStringLiteral("member.txt")});
        EXPECT_TRUE(gcab.waitForFinished(30000) && gcab.exitCode() == 0) << name.toStdString();
        QFile::remove(FFiles.filePath(QStringLiteral("member.txt")));
        return FFiles.filePath(name);
    }

    struct Seen {
        QString typed;     // the first dialog's name box when View was clicked
        QString shownName; // the second dialog's name box
        QString listing;   // its text box once the listing was made
        bool viewEnabled = false;
        QStringList dialogs;
    };

    // Opens Get Info; `fill` works the first dialog and returns whether to
    // click View (otherwise Cancel). The second dialog is shown, its listing
    // waited for, then OK clicked.
    Seen run(Harness &h, const std::function<bool(CabinetInfoDialog &)> &fill)
    {
        Seen seen;
        h.onDialog = [&](QDialog &dialog) -> int {
            if (auto *info = dynamic_cast<CabinetInfoDialog *>(&dialog)) {
                const bool view = fill(*info);
                seen.typed = info->nameEdit()->text();
                seen.viewEnabled = info->viewButton()->isEnabled();
                (view ? info->viewButton() : info->cancelButton())->click();
                return info->result();
            }
            auto &listing = dynamic_cast<CabinetListingDialog &>(dialog);
            listing.show();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !listing.timer()->isActive(); }));
            seen.shownName = listing.nameEdit()->text();
            seen.listing = listing.memo()->toPlainText();
            listing.okButton()->click();
            return listing.result();
        };
        h.action("GetInfo1")->trigger();
        seen.dialogs = h.dialogs;
        return seen;
    }
};

TEST_F(CabinetInfoTest, TheItemStaysHiddenAndCancelStartsNothing)
{
    Harness h;
    EXPECT_FALSE(h.action("GetInfo1")->isVisible());
    EXPECT_FALSE(h.action("N1")->isVisible());
    const Seen seen = run(h, [](CabinetInfoDialog &info) {
        EXPECT_EQ(info.objectName(), QStringLiteral("Form4"));
        EXPECT_EQ(info.windowTitle(), QStringLiteral("Cabinet Information"));
        EXPECT_FALSE(info.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(info.viewButton()->isEnabled());
        EXPECT_EQ(info.viewButton()->text(), QStringLiteral("&View"));
        EXPECT_EQ(info.cancelButton()->text(), QStringLiteral("&Cancel"));
        return false;
    });
    EXPECT_EQ(seen.dialogs, QStringList{QStringLiteral("Form4")});
    EXPECT_FALSE(QFile::exists(FFiles.filePath(QStringLiteral("cabinf.txt"))));
}

TEST_F(CabinetInfoTest, AChosenCabinetIsQuotedAndListedInItsFolder)
{
    QDir().mkpath(FFiles.filePath(QStringLiteral("cabs")));
    const QString cabinet = makeCabinet(QStringLiteral("cabs/my cab.cab"));
    QDir::setCurrent(previous); // the picker moves it to the cabinet's folder
    Harness h;
    const Seen seen = run(h, [&](CabinetInfoDialog &info) {
        info.chooseCabinet = [&](QWidget *) {
            QDir::setCurrent(QFileInfo(cabinet).absolutePath());
            return cabinet;
        };
        info.browseButton()->click();
        return true;
    });
    const QString quoted = QLatin1Char('"') + cabinet + QLatin1Char('"');
    EXPECT_EQ(seen.typed, quoted);
    EXPECT_EQ(seen.shownName, quoted);
    EXPECT_EQ(seen.dialogs, (QStringList{QStringLiteral("Form4"), QStringLiteral("Form5")}));
    EXPECT_TRUE(seen.listing.contains(QStringLiteral("member.txt"))) << seen.listing.toStdString();
    EXPECT_TRUE(QFile::exists(FFiles.filePath(QStringLiteral("cabs/cabinf.txt"))));
    EXPECT_TRUE(h.window->messages().shown().isEmpty());
}

TEST_F(CabinetInfoTest, ATypedNameReachesTheListerAsOnePlainName)
{
    makeCabinet(QStringLiteral("$(id).cab"));
    const struct {
        const char *typed;
        bool listed;
    } cases[] = {
        {"$(id).cab", true}, {"a;touch x.cab", false}, {"", false}, // typed and deleted again: View stays enabled
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h;
        const Seen seen = run(h, [&](CabinetInfoDialog &info) {
            QTest::keyClick(info.nameEdit(), Qt::Key_A);
            info.nameEdit()->clear();
            info.nameEdit()->setText(QString::fromUtf8(c.typed));
            return true;
        });
        EXPECT_TRUE(seen.viewEnabled);
        EXPECT_EQ(seen.shownName, QString::fromUtf8(c.typed));
        EXPECT_EQ(seen.listing.contains(QStringLiteral("member.txt")), c.listed) << seen.listing.toStdString();
        EXPECT_TRUE(h.window->messages().shown().isEmpty());
        EXPECT_FALSE(QFile::exists(FFiles.filePath(QStringLiteral("x.cab"))));
    }
}

TEST_F(CabinetInfoTest, AListingThatCannotBeMadeGivesThePlainErrorBox)
{
    const struct {
        const char *what;
        QString typed;
        bool blockListingFile;
    } cases[] = {
        {"a folder where the listing file goes", QStringLiteral("a.cab"), true},
        {"a command line past 512 characters", QString(500, QLatin1Char('n')), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.blockListingFile)
            QDir().mkdir(FFiles.filePath(QStringLiteral("cabinf.txt")));
        Harness h;
        const Seen seen = run(h, [&](CabinetInfoDialog &info) {
            info.nameEdit()->setText(c.typed);
            return true;
        });
        EXPECT_TRUE(seen.listing.isEmpty());
        ASSERT_EQ(h.window->messages().shown().size(), 1);
        const auto &box = h.window->messages().shown().at(0);
        EXPECT_EQ(box.kind, widgets::Messages::Kind::Plain);
        EXPECT_EQ(box.text, kListingError);
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QDir().rmdir(FFiles.filePath(QStringLiteral("cabinf.txt")));
    }
}

TEST_F(CabinetInfoTest, OrganiseCabsOpensFromTheMenuAndTheToolBar)
{
    Harness h;
    ASSERT_TRUE(h.action("OrganiseCabs1")->isEnabled());
    h.action("OrganiseCabs1")->trigger();
    QToolButton *button = h.window->findChild<QToolButton *>(QStringLiteral("SpeedButton5"));
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Organise cab files"));
    button->click();
    EXPECT_EQ(h.dialogs, (QStringList{QStringLiteral("Form6"), QStringLiteral("Form6")}));
}

} // namespace
} // namespace sarnith::test
