/*
 * Tests the file list of the main window: how a path becomes a row, how rows are sorted, selected,
 * deleted and opened, and how files come in through the chooser or a drop. Where a window is
 * needed, a test builds a Harness, feeds it paths made by makeFile(), and reads the rows back with
 * captions() or fileList(). Tests of describeFile(), timeText(), directoryText() and
 * typeNameFallback() call them directly, without a window. A failed add is run through
 * runCommand(), so that the error can be read from the recorded messages.
 */
#include "Harness.h"

#include "sarnith/FileListView.h"
#include "widgets/IconTheme.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QTest>

#include <unistd.h>

namespace sarnith::test {
namespace {

using namespace sarnith::widgets;

using FileListTest = SettingsSandbox;

TEST_F(FileListTest, RowsAreSortedByNameAndReadersGetThemInDescendingOrder)
{
    Harness h;
    h.addFiles({makeFile("c.txt"), makeFile("a.txt"), makeFile("b.txt")});
    EXPECT_EQ(h.captions(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    // fileRows() hands the rows over in the order the list shows them, a.txt at the front and
    // c.txt at the back. A reader that wants the last row first has to walk them backwards.
    const auto rows = h.window->fileList().fileRows();
    ASSERT_EQ(rows.size(), 3u);
    // The compression run stores them from the last row to the first.
    EXPECT_EQ(rows.back().caption, "c.txt");
    EXPECT_EQ(rows.front().fullPath(), FFiles.filePath("a.txt").toStdString());
    // The word sort, not byte order: case folded first, lowercase first on a tie.
    h.window->clearList();
    // Byte order would give B.txt, _x.txt, a.txt, b.txt, because B is 0x42, the underscore 0x5F
    // and a is 0x61. The expected order differs in both respects: the underscore comes before the
    // letters, and B.txt follows b.txt.
    h.addFiles({makeFile("B.txt"), makeFile("a.txt"), makeFile("b.txt"), makeFile("_x.txt")});
    EXPECT_EQ(h.captions(), (QStringList{"_x.txt", "a.txt", "b.txt", "B.txt"}));
}

TEST_F(FileListTest, TheSameFileTwiceGivesTwoRows)
{
    Harness h;
    const QString path = makeFile("same.txt");
    // Paths are not merged: a repeated one gets a row of its own, so code that works on rows must
    // not take a path as a unique key.
    h.addFiles({path, path});
    ASSERT_EQ(h.window->fileList().count(), 2);
    const FileEntry &a = h.window->fileList().entry(0);
    const FileEntry &b = h.window->fileList().entry(1);
    // The icon is left out of the comparison because QIcon has no equality operator.
    EXPECT_EQ(std::tie(a.caption, a.type, a.date, a.time, a.path), std::tie(b.caption, b.type, b.date, b.time, b.path));
}

TEST_F(FileListTest, RowShowsTypeDateTimeAndDirectory)
{
    const QString path = makeFile("sub/notes.txt");
    // The afternoon hour shows the change to a twelve-hour clock, and 43 seconds show that the
    // minutes are cut and not rounded: 15:07:43 must read 03:07 PM, not 03:08 PM.
    const QDateTime when(QDate(2024, 3, 9), QTime(15, 7, 43));
    {
        // setFileTime() works on an open file only. The block closes it again before
        // describeFile() looks at it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // The date follows the user's locale: a fixed one here, whatever the machine's.
    const QLocale before;
    // The default locale belongs to the whole process, so it is put back right after the one call
    // that needs it. The checks can wait until then because the entry already holds its date as
    // finished text.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const FileEntry entry = describeFile(path);
    QLocale::setDefault(before);
    EXPECT_EQ(entry.caption, "notes.txt");
    // The directory keeps its closing slash, so path followed by caption gives the full path
    // without adding a separator.
    EXPECT_EQ(entry.path, FFiles.filePath("sub/"));
    EXPECT_EQ(entry.fullPath(), path);
    EXPECT_EQ(entry.type, "plain text document");
    EXPECT_EQ(entry.date, "3/9/24");
    EXPECT_EQ(entry.time, "03:07 PM");
    EXPECT_FALSE(entry.icon.isNull());

    // The model has no parent and is deleted by hand. Use EXPECT checks up to the delete: a
    // failing ASSERT would return early and leak the model.
    auto *model = new FileListModel;
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "FileName");
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), "Path");
    delete model;
}

TEST_F(FileListTest, UnknownTypesFallBackToTheExtension)
{
    // The extension is what follows the last dot, in the case it was typed: two.dots.qqv gives
    // qqv, data.Q9Z keeps its capitals, and a name without a dot is plain File.
    const struct {
        const char *name;
        const char *type;
    } cases[] = {
        {"qzvplain", "File"}, {"archive.zqx", "zqx File"}, {"data.Q9Z", "Q9Z File"}, {"two.dots.qqv", "qqv File"}};
    for (const auto &c : cases)
        EXPECT_EQ(describeFile(makeFile(c.name)).type, QString::fromLatin1(c.type)) << c.name;
    EXPECT_EQ(typeNameFallback("x.bin2"), "bin2 File");
}

TEST_F(FileListTest, TypesGetTheirOwnIconsFromTheTheme)
{
    sarnith::widgets::useFallbackIconTheme();
    // Icons cannot be compared as such, so each is rendered at 16 by 16 and its pixels are
    // compared.
    const auto image = [this](const char *name) { return describeFile(makeFile(name)).icon.pixmap(16, 16).toImage(); };
    const QImage text = image("notes.txt"), picture = image("photo.svg"), archive = image("bundle.tar.gz");
    // This comes first because null images are equal to each other; a theme that yields no icons
    // is then reported as that and not as three icons looking alike.
    ASSERT_FALSE(text.isNull());
    EXPECT_NE(text, picture);
    EXPECT_NE(text, archive);
    EXPECT_NE(picture, archive);
}

TEST_F(FileListTest, TimesAreTwelveHourWithTwoDigits)
{
    // The hour is taken modulo 12 with 0 written as 12, so 0:05 becomes 12:05 AM and 15:07 becomes
    // 03:07 PM. Noon already counts as PM. Seconds are dropped, so 23:59:58 stays 11:59 PM and
    // does not roll over to midnight.
    const struct {
        QTime time;
        const char *text;
    } cases[] = {{QTime(0, 5), "12:05 AM"},
                 {QTime(9, 30, 59), "09:30 AM"},
                 {QTime(12, 0), "12:00 PM"},
                 {QTime(15, 7), "03:07 PM"},
                 {QTime(23, 59, 58), "11:59 PM"}};
    for (const auto &c : cases)
        EXPECT_EQ(timeText(c.time), QString::fromLatin1(c.text));
}

TEST_F(FileListTest, PathOfAFileAtTheRootIsTheSeparator)
{
    EXPECT_EQ(directoryText("/x.txt"), "/");
    // The process id keeps test programs that run at the same time from using the same file in the
    // root directory.
    const QString path = QStringLiteral("/sarnith-root-test-%1.txt").arg(::getpid());
    QFile file(path);
    // An ordinary user may not write to the root directory, so this is a skip and not a failure.
    // The check of directoryText() above needs no file and has run by then.
    if (!file.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "cannot create a file in /";
    file.close();
    const FileEntry entry = describeFile(path);
    // Removed before the checks, so that the file is gone whatever they find. The entry holds its
    // own texts and does not need the file any more.
    QFile::remove(path);
    EXPECT_EQ(entry.path, "/");
    EXPECT_EQ(entry.fullPath(), path);
}

TEST_F(FileListTest, AFileThatCannotBeOpenedStopsTheAddThere)
{
    Harness h;
    const QString folder = FFiles.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder stands between two good files on purpose: one.txt shows that rows added before
    // the failure stay, three.txt that nothing after it is tried.
    h.nextFiles = {makeFile("one.txt"), folder, makeFile("three.txt")};
    // runCommand() turns an exception that escapes the command into an error box, which the
    // harness records instead of showing.
    h.window->runCommand([&] { h.window->addFiles(); });
    EXPECT_EQ(h.captions(), QStringList{"one.txt"});
    ASSERT_EQ(h.window->messages().shown().size(), 1);
    EXPECT_EQ(h.window->messages().shown().first().text, "Cannot open file " + folder + ".");
    EXPECT_EQ(h.window->messages().shown().first().kind, Messages::Kind::Error);

    // A file that has gone missing is no different.
    h.window->messages().clearShown();
    h.nextFiles = {FFiles.filePath("gone.txt")};
    h.window->runCommand([&] { h.window->addFiles(); });
    EXPECT_EQ(h.window->fileList().count(), 1);
    EXPECT_EQ(h.window->messages().shown().size(), 1);

    // Cancelling the dialog adds nothing.
    h.nextFiles.clear();
    h.window->addFiles();
    EXPECT_EQ(h.window->fileList().count(), 1);
}

TEST_F(FileListTest, DeleteRemovesTheSelectedRowsOnly)
{
    Harness h;
    h.addFiles({makeFile("a"), makeFile("b"), makeFile("c"), makeFile("d")});
    FileListView &view = h.window->fileListView();
    // Nothing has been selected yet, so the command has to leave the four rows alone.
    h.action("DeleteFiles1")->trigger();
    EXPECT_EQ(h.window->fileList().count(), 4);
    // Rows 1 and 3 are b and d. Taking out row 1 moves d up to row 2, so a removal that kept using
    // the old numbers would miss it.
    view.selectRows({1, 3});
    h.action("DeleteFiles1")->trigger();
    EXPECT_EQ(h.captions(), (QStringList{"a", "c"}));
    view.selectRows({0, 1});
    h.action("DeleteFiles1")->trigger();
    EXPECT_EQ(h.window->fileList().count(), 0);

    h.addFiles({makeFile("a"), makeFile("b")});
    h.action("ClearList1")->trigger();
    EXPECT_EQ(h.window->fileList().count(), 0);
}

TEST_F(FileListTest, TheDeleteKeyInTheListDoesWhatDeleteFilesDoes)
{
    Harness h;
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    FileListView &view = h.window->fileListView();
    for (const char *style : {"Details1", "LargeIcons1", "List1"}) {
        h.addFiles({makeFile("a"), makeFile("b"), makeFile("c")});
        h.action(style)->trigger();
        view.selectRows({0, 2});
        // Fetched after the style has been triggered, because the widget that shows the list
        // depends on the style.
        QAbstractItemView *list = view.currentView();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(h.captions(), QStringList{"b"}) << style;
        // Empties the list for the next style. With b left over, the next round would hold a, b,
        // b, c, and deleting rows 0 and 2 would leave b and c.
        h.action("ClearList1")->trigger();
    }
}

TEST_F(FileListTest, SelectionIsSharedBetweenTheViewStyles)
{
    Harness h;
    h.addFiles({makeFile("a"), makeFile("b"), makeFile("c")});
    h.window->fileListView().selectRows({2});
    // The row was selected in the Details style, in which the window starts. Both the selection
    // and the delete command must still mean row 2 after the change of view.
    h.action("List1")->trigger();
    EXPECT_EQ(h.window->fileListView().selectedRows(), QList<int>{2});
    h.action("DeleteFiles1")->trigger();
    EXPECT_EQ(h.captions(), (QStringList{"a", "b"}));
}

TEST_F(FileListTest, DoubleClickOpensTheFirstSelectedRow)
{
    Harness h;
    h.addFiles({makeFile("a.txt"), makeFile("b.txt")});
    h.window->openSelectedFile();
    EXPECT_TRUE(h.opened.isEmpty());
    // Selected in reverse order, to show that first means the lowest row and not the one selected
    // first. The single URL in opened also shows that the second row is not opened.
    h.window->fileListView().selectRows({1, 0});
    emit h.window->fileListView().rowDoubleClicked();
    EXPECT_EQ(h.opened, QList<QUrl>{QUrl::fromLocalFile(FFiles.filePath("a.txt"))});
}

TEST_F(FileListTest, DroppedFilesSetTheFlagAndSurviveTheNextNewCab)
{
    Harness h;
    h.addFiles({makeFile("picked.txt")});
    EXPECT_FALSE(h.window->droppedFiles());

    // The drag events keep a pointer to this object and do not own it, so it has to outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(makeFile("d2.txt")), QUrl::fromLocalFile(makeFile("d1.txt")),
                  QUrl("https://example.org/not-a-file")});
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
    // As the file manager does: enter, then drop.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.window.get(), &drop);
    // The files are added once the drag has finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.window->fileList().count() == 3; }));
    EXPECT_TRUE(drop.isAccepted());
    // The web address is passed over without a message, which leaves picked.txt and the two local
    // files.
    EXPECT_EQ(boxTexts(h.window->messages()), QStringList());
    EXPECT_EQ(h.captions(), (QStringList{"d1.txt", "d2.txt", "picked.txt"}));
    EXPECT_TRUE(h.window->droppedFiles());

    // Onto the list itself, in every view style.
    h.action("LargeIcons1")->trigger();
    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(makeFile("d3.txt"))});
    // Item views receive drag events on their viewport, so the events are sent there and not to
    // the view itself.
    QWidget *viewport = h.window->fileListView().iconView()->viewport();
    QDragEnterEvent enterList(QPoint(10, 10), Qt::CopyAction, &more, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enterList);
    QDropEvent dropList(QPointF(10, 10), Qt::CopyAction, &more, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &dropList);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.window->fileList().count() == 4; }));
    EXPECT_EQ(h.window->fileList().count(), 4);

    // New Cab keeps the rows because files were dropped ...
    h.answerNewCab("setup1", FFiles.path());
    // The first New Cab finds the flag set, clears it and keeps the four rows. The second finds it
    // clear and empties the list.
    h.action("NewCab1")->trigger();
    EXPECT_EQ(h.window->fileList().count(), 4);
    EXPECT_FALSE(h.window->droppedFiles());
    // ... and empties the list the next time.
    h.action("NewCab1")->trigger();
    EXPECT_EQ(h.window->fileList().count(), 0);
    EXPECT_EQ(h.dialogs, (QStringList{"Form8", "Form8"}));
}

TEST_F(FileListTest, ADropStopsAtAPathThatCannotBeOpened)
{
    Harness h;
    const QString folder = FFiles.filePath("dropped-folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Paths are taken in the order given and only the resulting rows are sorted. Had the paths
    // been sorted first, a.txt would have got a row before the folder stopped the run.
    h.window->runCommand([&] { h.window->addDroppedFiles({makeFile("z.txt"), folder, makeFile("a.txt")}); });
    // The rows before it stay (sorted), it and the later paths get none.
    EXPECT_EQ(h.captions(), QStringList{"z.txt"});
    ASSERT_EQ(h.window->messages().shown().size(), 1);
    EXPECT_EQ(h.window->messages().shown().first().text, "Cannot open file " + folder + ".");
    // The flag is set even though the drop broke off, so the next New Cab will keep z.txt.
    EXPECT_TRUE(h.window->droppedFiles());
    h.window->messages().clearShown();
    h.window->addDroppedFiles({makeFile("b.txt")});
    EXPECT_EQ(h.captions(), (QStringList{"b.txt", "z.txt"}));
}

TEST_F(FileListTest, AddFilesDialogAsksForSeveralFilesShowsThoseWithoutExtensionAndHasHelp)
{
    makeFile("Makefile");
    makeFile("notes.txt");
    int helpAsked = 0;
    // The dialog is built but not run; the test looks into it and presses its buttons directly.
    const auto dialog = makeAddFilesDialog(nullptr, [&] { ++helpAsked; });
    EXPECT_EQ(dialog->windowTitle(), "Select Files to Archive");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"All Files (*.*)"});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    // Remembered to show that browsing to another folder leaves the working directory of the
    // process as it was.
    const QString before = QDir::currentPath();
    dialog->setDirectory(FFiles.path());
    auto *model = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(FFiles.path());
    // QFileSystemModel reads a folder in a background thread, so the rows turn up some time after
    // setDirectory(). The exact count is checked once they are there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) >= 2; }));
    EXPECT_EQ(model->rowCount(folder), 2);
    // The filter's pattern has a dot and this name has none. The row count shows that the file is
    // not hidden, and this flag that it is not greyed out either.
    EXPECT_TRUE(model->index(FFiles.filePath("Makefile")).flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_EQ(QDir::currentPath(), before);

    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Help), nullptr);
    buttons->button(QDialogButtonBox::Help)->click();
    EXPECT_EQ(helpAsked, 1);
}

} // namespace
} // namespace sarnith::test
