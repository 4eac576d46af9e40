/*
 * Tests the main window through what a user can reach: the startup query, tool bar, menus, view
 * styles, saved placement, About box, web and mail commands, help window, error box and progress
 * strip. Commands are triggered by action name or tool button, and their effect is read from the
 * Harness records or from the widgets. Tests that depend on layout, focus or visibility first show
 * the window and wait until it is exposed or active. Checks inside a dialog run in onDialog, which
 * the harness calls where the program would have run the dialog modally.
 */
#include "Harness.h"

#include "sarnith/AboutDialog.h"
#include "sarnith/FileListView.h"
#include "sarnith/HelpSystem.h"
#include "sarnith/StatusStrip.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>

#include <set>

namespace sarnith::test {
namespace {

using namespace sarnith::widgets;

using MainWindowTest = SettingsSandbox;

TEST(StartupQueryTest, OnlyExactNoQueryAsFirstOrSecondArgumentSuppressesTheQuery)
{
    // The list begins with the program's own name, so the switch counts at index 1 or 2. With a
    // and b before it, it stands at index 3 and is ignored. The comparison is exact: capitals, a
    // trailing space or a dash in place of the slash make it a different argument.
    const struct {
        QStringList arguments;
        bool suppressed;
    } cases[] = {
        {{"sarnith"}, false},
        {{"sarnith", "/noquery"}, true},
        {{"sarnith", "other", "/noquery"}, true},
        {{"sarnith", "a", "b", "/noquery"}, false},
        {{"sarnith", "/NOQUERY"}, false},
        {{"sarnith", "/Noquery", "/NoQuery"}, false},
        {{"sarnith", "/noquery "}, false},
        {{"sarnith", "-noquery"}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(startupQuerySuppressed(c.arguments), c.suppressed) << c.arguments.join(' ').toStdString();
}

TEST_F(MainWindowTest, FirstActivationShowsTheNewCabinetDialogOnceUnlessSuppressed)
{
    for (const bool suppressed : {false, true}) {
        // The suppressed round has the switch in the second position; the other round has it in
        // capitals, which does not count.
        Harness h(suppressed ? QStringList{"sarnith", "x", "/noquery"} : QStringList{"sarnith", "/NOQUERY"});
        h.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
        // The query is queued at the first activation; whatever was queued then has run after one more pass.
        const qsizetype expected = suppressed ? 0 : 1;
        // Waits for the flag as well as the count. In the suppressed round the count is 0 from the
        // start, so it alone would end the wait before anything had happened.
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.window->startupQueryDone() && h.dialogs.size() == expected; }));
        // One more pass gives a surplus second dialog the chance to appear before the records are
        // compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(h.window->windowTitle(), "Sarnith Pro");
        EXPECT_EQ(h.dialogs, suppressed ? QStringList() : QStringList{"Form8"});
        // A second activation asks nothing.
        h.window->hide();
        // Hiding and showing gives the window a fresh activation. The query belongs to the first
        // one only, so the count must stay as it was.
        h.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
        QCoreApplication::processEvents();
        EXPECT_EQ(h.dialogs.size(), suppressed ? 0 : 1);
    }
}

TEST_F(MainWindowTest, ExitInTheStartupQueryEndsTheProgram)
{
    // The arguments are given here because the harness passes /noquery by default, which would
    // suppress the dialog under test.
    Harness h({"sarnith"});
    h.onDialog = [](QDialog &dialog) {
        dynamic_cast<NewCabinetDialog &>(dialog).exitButton()->click();
        return dialog.result();
    };
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    // The query is queued and not run inside the activation itself, so the exit arrives a little
    // later. The next check then makes sure that it was asked for once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.exits > 0; }));
    EXPECT_EQ(h.exits, 1);
}

TEST_F(MainWindowTest, ToolBarHasNineFlatButtonsWithTheirHintsAndDistinctIcons)
{
    Harness h;
    const QStringList hints = {"Create new cab",           "Add Files to cab",   "Compress Files",
                               "Encrypt / Decrypt",        "Organise cab files", "Distribution Wizard",
                               "Visit Vantrel on the web", "Get help",           "Exit"};
    // A button is 50 wide. Steps of 52 leave a gap of 2 inside a group, steps of 64 a gap of 14
    // between groups: 4 to 68 is 64, 68 to 120 is 52. That makes groups of one, two, three, two
    // and one buttons, in the order of the hints.
    const QList<int> xs = {4, 68, 120, 184, 236, 288, 352, 404, 468};
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
    const auto buttons = h.window->toolButtons();
    ASSERT_EQ(buttons.size(), 9);
    std::set<QByteArray> images;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(buttons[i]->toolTip(), hints[i]);
        EXPECT_EQ(buttons[i]->size(), QSize(50, 40));
        EXPECT_EQ(buttons[i]->x(), xs[i]);
        EXPECT_TRUE(buttons[i]->autoRaise());
        EXPECT_TRUE(buttons[i]->text().isEmpty() || buttons[i]->toolButtonStyle() == Qt::ToolButtonIconOnly);
        ASSERT_FALSE(buttons[i]->icon().isNull()) << hints[i].toStdString();
        const QImage image = buttons[i]->icon().pixmap(32, 32).toImage();
        // The pixels are copied into the set, as the image is gone at the end of each round. Two
        // buttons with the same picture would give one entry, and the set would end up smaller
        // than nine.
        images.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(images.size(), 9u);
    // Every tool has its dialog now.
    for (int i : {3, 4, 5})
        EXPECT_TRUE(buttons[i]->isEnabled());
    EXPECT_EQ(h.window->objectName(), "Form1");
    // The Exit button and the Exit menu item each ask for the end of the program, which makes two.
    // The harness only counts them, so the window is still there for the size check.
    buttons[8]->click();
    h.action("Exit1")->trigger();
    EXPECT_EQ(h.exits, 2);
    EXPECT_EQ(h.window->size(), QSize(566, 412));
}

TEST_F(MainWindowTest, MenusCarryTheirCaptions)
{
    Harness h;
    // Captions are compared to the letter, including the ampersand that marks the access key and
    // the space at the end of the Developers caption. GetInfo1 and N1 exist but are neither
    // visible nor enabled.
    const struct {
        const char *name;
        const char *caption;
        bool visible;
        bool enabled;
    } items[] = {
        {"NewCab1", "&New Cab", true, true},
        {"GetInfo1", "&Get Info", false, false},
        {"N1", "", false, false},
        {"CompressFiles1", "&Compress Files", true, true},
        {"Exit1", "E&xit", true, true},
        {"ToolBar1", "&Tool Bar", true, true},
        {"ToolTips1", "&Tool Tips", true, true},
        {"LargeIcons1", "&Large Icons", true, true},
        {"SmallIcons1", "&Small Icons", true, true},
        {"List1", "&List", true, true},
        {"Details1", "&Details", true, true},
        {"OrganiseCabs1", "&Organise Cabs", true, true},
        {"EncryptDecrypt1", "Encrypt / &Decrypt", true, true},
        {"DistributionWizard1", "Distribution &Wizard", true, true},
        {"SarnithHelp1", "&Sarnith Help", true, true},
        {"MainPage1", "&Main Page", true, true},
        {"FreeDownloads1", "&Free Downloads", true, true},
        {"InternetProducts1", "&Internet Products", true, true},
        {"Developers1", "&Developers ", true, true},
        {"Search1", "&Search", true, true},
        {"Support1", "&Support", true, true},
        {"MakeASuggestion1", "Make A Suggestion", true, true},
        {"RequestAFeature1", "Request A Feature", true, true},
        {"ReportABug1", "Report A Bug", true, true},
        {"AboutSarnith1", "&About Sarnith", true, true},
        {"AddFiles1", "&Add Files", true, true},
        {"DeleteFiles1", "&Delete Files", true, true},
        {"ClearList1", "&Clear List", true, true},
        {"ToolBar2", "&Tool Bar", true, true},
        {"ToolTips2", "&Tool Tips", true, true},
        {"Details2", "&Details", true, true},
    };
    for (const auto &item : items) {
        QAction *action = h.action(item.name);
        // Stops the test at a missing action, since the next lines use the pointer.
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), QString::fromLatin1(item.caption)) << item.name;
        EXPECT_EQ(action->isVisible(), item.visible) << item.name;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
    }
    EXPECT_EQ(h.action("SarnithHelp1")->shortcut(), QKeySequence(Qt::Key_F1));
    QStringList titles;
    for (QAction *menu : h.window->menuBar()->actions())
        titles.append(menu->text());
    EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Tools", "&Help"}));
}

TEST_F(MainWindowTest, EncryptDecryptOpensItsDialogModallyForOneCommand)
{
    Harness h;
    // A QPointer turns null when its object is deleted. The dialogs can therefore be noted here
    // without owning them, and asked for after the commands have ended.
    QList<QPointer<QDialog>> opened;
    h.onDialog = [&](QDialog &dialog) {
        opened.append(&dialog);
        EXPECT_TRUE(dialog.isModal());
        // F1 in the dialog opens the program's help on the focused control's page.
        auto *passPhrase = dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        // The harness does not run the dialog, so the handler has to show and activate it before a
        // field can take the focus and the key.
        dialog.show();
        dialog.activateWindow();
        // Checks in this handler are EXPECT, since ASSERT returns without a value and the handler
        // must return an int.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        passPhrase->setFocus();
        QTest::keyClick(passPhrase, Qt::Key_F1);
        EXPECT_EQ(h.window->help().currentPage(), HelpSystem::topicUrl(1));
        // Help and dialog are put away again, so that the second command starts from the same
        // state as the first.
        h.window->help().close();
        dialog.hide();
        return int(QDialog::Rejected);
    };
    // Shown, so that the program's own F1 would compete if the dialog did not shadow it.
    h.window->show();
    h.action("EncryptDecrypt1")->trigger();
    // Button 3 and the menu item lead to the same dialog, hence Form9 twice.
    h.window->toolButtons().at(3)->click();
    EXPECT_EQ(h.dialogs, (QStringList{"Form9", "Form9"}));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].isNull() && opened[1].isNull()) << "the dialog outlived its command";
}

TEST_F(MainWindowTest, ViewStylesStayInStepAcrossBothMenus)
{
    Harness h;
    // The order matters: the index of a name is compared with the number of the view style, so
    // LargeIcons has to be 0 and Details 3.
    const char *const styles[] = {"LargeIcons", "SmallIcons", "List", "Details"};
    EXPECT_TRUE(h.action("Details1")->isChecked());
    EXPECT_TRUE(h.action("Details2")->isChecked());
    // From either menu, in an order that leaves and re-enters each style.
    const struct {
        int style;
        char menu;
    } steps[] = {{0, '2'}, {2, '1'}, {1, '2'}, {3, '2'}, {0, '1'}, {3, '1'}};
    // Style and menu digit together form the action name, so the first step, 0 and '2', triggers
    // LargeIcons2. The steps start away from Details, the initial style, and come back to it
    // twice.
    for (const auto &step : steps) {
        h.action((std::string(styles[step.style]) + step.menu).c_str())->trigger();
        EXPECT_EQ(int(h.window->fileListView().viewStyle()), step.style);
        // Looks at eight actions after each step, four styles in two menus. The two of the chosen
        // style must be ticked and the other six not, whichever menu was used.
        for (int other = 0; other < 4; ++other)
            for (const char *menu : {"1", "2"})
                EXPECT_EQ(h.action((std::string(styles[other]) + menu).c_str())->isChecked(), other == step.style)
                    << styles[other] << menu << " after " << styles[step.style] << step.menu;
    }
}

TEST_F(MainWindowTest, ToolTipsOffClearsAllNineHintsAndOnRestoresThem)
{
    Harness h;
    // Switched off through one menu and on again through the other. Both ticks have to follow each
    // time, as the two items stand for the same state.
    h.action("ToolTips1")->trigger();
    for (QToolButton *button : h.window->toolButtons())
        EXPECT_TRUE(button->toolTip().isEmpty());
    EXPECT_FALSE(h.action("ToolTips1")->isChecked());
    EXPECT_FALSE(h.action("ToolTips2")->isChecked());
    h.action("ToolTips2")->trigger(); // the pop-up's item does the same
    // The first and the last text are compared in full, to show that each hint has gone back to
    // its own button and not just to some button.
    EXPECT_EQ(h.window->toolButtons().first()->toolTip(), "Create new cab");
    EXPECT_EQ(h.window->toolButtons().last()->toolTip(), "Exit");
    for (QToolButton *button : h.window->toolButtons())
        EXPECT_FALSE(button->toolTip().isEmpty());
    EXPECT_TRUE(h.action("ToolTips1")->isChecked());
    EXPECT_TRUE(h.action("ToolTips2")->isChecked());
}

TEST_F(MainWindowTest, HidingTheToolBarLetsTheListGrowAndShowingItShrinksItBack)
{
    Harness h;
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
    const int before = h.window->fileListView().height();
    h.action("ToolBar1")->trigger();
    // The layout is worked out when events are processed; measured before that, the list would
    // still have its old height.
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.window->toolBar()->isVisible());
    EXPECT_FALSE(h.action("ToolBar2")->isChecked());
    // The list takes over exactly the 47 pixels that the hidden bar gives up, which is 7 more than
    // the height of a button.
    EXPECT_EQ(h.window->fileListView().height(), before + 47);
    h.action("ToolBar2")->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.window->toolBar()->isVisible());
    EXPECT_TRUE(h.action("ToolBar1")->isChecked());
    EXPECT_EQ(h.window->fileListView().height(), before);
}

TEST_F(MainWindowTest, PlacementAndColumnWidthsAreRestoredAtTheNextStart)
{
    QRect placed;
    const QList<int> widths = {150, 90, 80, 75, 120};
    {
        // The first window lives in a block of its own. It is closed and destroyed before the
        // second one is built, as happens between two runs of the program.
        Harness first;
        // With nothing stored yet, the columns have their starting widths. This holds only while
        // no earlier window has left settings behind.
        EXPECT_EQ(first.window->fileListView().columnWidths(), first.window->fileListView().startingColumnWidths());
        first.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first.window.get()));
        first.window->setGeometry(40, 50, 640, 430);
        QCoreApplication::processEvents();
        first.window->fileListView().setColumnWidths(widths);
        // The geometry is read back and not taken from the call above, because the window manager
        // may have placed the window a little differently from what was asked.
        placed = first.window->geometry();
        first.window->close();
    }
    Harness second;
    second.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.window.get()));
    EXPECT_EQ(second.window->geometry(), placed);
    EXPECT_EQ(second.window->fileListView().columnWidths(), widths);
}

TEST_F(MainWindowTest, AboutBoxShowsTitleLinePictureAndOk)
{
    Harness h;
    // Set at the end of the handler. Without it the test would also pass if the About box were
    // never opened and none of the checks inside had run.
    bool checked = false;
    h.onDialog = [&](QDialog &dialog) {
        EXPECT_EQ(dialog.objectName(), "Form2");
        EXPECT_EQ(dialog.windowTitle(), "About Sarnith Pro");
        EXPECT_EQ(dialog.size(), QSize(338, 267));
        // Equal minimum and maximum sizes are what keeps the user from resizing the box.
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        // Only a close box in the title bar.
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        auto *title = dialog.findChild<QLabel *>("Label1");
        // The pointer is tested in the same expression, so that a missing label shows up as a
        // failed check and is not dereferenced.
        EXPECT_TRUE(title && title->text() == "Sarnith Professional (6.2)");
        auto *inner = dialog.findChild<QWidget *>("Panel2");
        EXPECT_TRUE(inner && inner->palette().color(QPalette::Window) == QColor(128, 64, 0));
        auto *picture = dialog.findChild<QLabel *>("Image1");
        EXPECT_TRUE(picture && !picture->pixmap().isNull());
        auto *ok = dialog.findChild<QPushButton *>("Button1");
        EXPECT_TRUE(ok && ok->text() == "&OK" && ok->isDefault());
        ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        checked = true;
        return dialog.result();
    };
    h.action("AboutSarnith1")->trigger();
    EXPECT_TRUE(checked);
}

TEST_F(MainWindowTest, WebAndMailCommandsOpenTheMakersAddresses)
{
    Harness h;
    const struct {
        const char *item;
        const char *url;
    } defaults[] = {
        {"MainPage1", "https://www.vantrel.example/"},
        {"FreeDownloads1", "https://www.vantrel.example/products/index.html"},
        {"InternetProducts1", "https://www.vantrel.example/internet/index.html"},
        {"Developers1", "https://www.vantrel.example/developers/index.html"},
        {"Search1", "https://www.vantrel.example/search/index.html"},
        {"Support1", "mailto:support@vantrel.example"},
        {"MakeASuggestion1", "mailto:suggestions@vantrel.example"},
        {"RequestAFeature1", "mailto:features@vantrel.example"},
        {"ReportABug1", "mailto:bugs@vantrel.example"},
    };
    for (const auto &c : defaults) {
        // Emptied in each round, so that the single entry expected below is the one this command
        // has opened.
        h.opened.clear();
        h.action(c.item)->trigger();
        ASSERT_EQ(h.opened.size(), 1) << c.item;
        EXPECT_EQ(h.opened.first().toString(), QString::fromLatin1(c.url)) << c.item;
    }
    h.opened.clear();
    // Button 6 has to open the same address as the Main Page item.
    h.window->toolButtons().at(6)->click();
    EXPECT_EQ(h.opened, QList<QUrl>{QUrl("https://www.vantrel.example/")});

    // The host and addresses are settings; a host that is no web address is not used.
    setSetting("WebHost", "http://mirror.example.org/");
    setSetting("BugMail", "faults@example.org");
    h.opened.clear();
    h.action("Search1")->trigger();
    h.action("ReportABug1")->trigger();
    EXPECT_EQ(h.opened,
              (QList<QUrl>{QUrl("http://mirror.example.org/search/index.html"), QUrl("mailto:faults@example.org")}));
    setSetting("WebHost", "file:///etc");
    h.opened.clear();
    h.action("MainPage1")->trigger();
    // The fallback is the built-in host, the same address as in the first row of the table.
    EXPECT_EQ(h.opened, QList<QUrl>{QUrl("https://www.vantrel.example/")});
}

TEST_F(MainWindowTest, HelpShowsTheContentsAndEveryNamedTopicHasItsPage)
{
    Harness h;
    h.action("SarnithHelp1")->trigger();
    ASSERT_NE(h.window->help().window(), nullptr);
    EXPECT_EQ(h.window->help().currentPage(), HelpSystem::contentsUrl());
    h.window->help().close();
    h.window->toolButtons().at(7)->click();
    // The contents page has been closed before, so this shows that the tool button opens the help
    // again.
    EXPECT_TRUE(h.window->help().window()->isVisible());

    std::set<QString> pages;
    // There is no 9 in this list. The twelve numbers have to lead to twelve different pages; a
    // topic that shared its page with another would make the set smaller.
    for (int context : {1001, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}) {
        const QUrl url = HelpSystem::topicUrl(context);
        EXPECT_NE(url, HelpSystem::contentsUrl()) << context;
        pages.insert(url.toString());
        h.window->help().showTopic(context);
        EXPECT_EQ(h.window->help().currentPage(), url);
        auto *browser = h.window->help().window()->findChild<QTextBrowser *>();
        ASSERT_NE(browser, nullptr);
        // A page that could not be loaded would leave the browser empty, so some real text is
        // asked for.
        EXPECT_GT(browser->toPlainText().size(), 60) << context;
    }
    EXPECT_EQ(pages.size(), 12u);

    // Asked for from a modal dialog, the help window belongs to that dialog so
    // that it can be used while the dialog is open, and outlives it.
    {
        QDialog dialog(h.window.get());
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        // A precondition for the checks that follow: they are about help asked for while a modal
        // dialog is active.
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        h.window->help().showTopic(3);
        // Application modality blocks the program's other windows but not the children of the
        // dialog, so the help window can be used only while it is one of them.
        EXPECT_EQ(h.window->help().window()->parentWidget(), &dialog);
        EXPECT_EQ(h.window->help().currentPage(), HelpSystem::topicUrl(3));
        // Ends the dialog before the block destroys it. A QObject deletes its children, so the
        // help window has to be back with the main window before the dialog's destructor gets to
        // them.
        dialog.reject();
    }
    ASSERT_NE(h.window->help().window(), nullptr);
    // QWidget::setParent() hides the widget it moves, so the help window must be shown again after
    // the change of parent. The page is checked as well, as the reader should not lose the place.
    EXPECT_TRUE(h.window->help().window()->isVisible());
    EXPECT_EQ(h.window->help().window()->parentWidget(), h.window.get());
    EXPECT_EQ(h.window->help().currentPage(), HelpSystem::topicUrl(3));
    h.window->help().showContents();
    EXPECT_EQ(h.window->help().window()->parentWidget(), h.window.get());
    // A number without a page of its own gives the contents page, not an empty address.
    EXPECT_EQ(HelpSystem::topicUrl(999), HelpSystem::contentsUrl());
}

TEST_F(MainWindowTest, HelpWindowOutlivesADialogDeletedWhileOpenAndEscapeClosesIt)
{
    Harness h;
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
    auto *dialog = new QDialog(h.window.get());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    h.window->help().showContents();
    // Deleted while still open, so neither accept() nor reject() has run. The help window has to
    // leave its parent in this case too, or it would be deleted along with it.
    delete dialog;

    QWidget *help = h.window->help().window();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // Centred on the screen, not left at its corner.
    const QRect screen = help->screen()->availableGeometry();
    // The distance is the sum of the horizontal and the vertical offset: 25 across and 15 down
    // still pass. The margin allows for the window frame and rounding.
    EXPECT_LE((help->frameGeometry().center() - screen.center()).manhattanLength(), 40);

    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    // The key goes to the text browser inside the window, where a reader's focus would be. Escape
    // has to close the window from there.
    QTest::keyClick(help->findChild<QTextBrowser *>(), Qt::Key_Escape);
    QTRY_VERIFY(!help->isVisible());
}

TEST_F(MainWindowTest, ANarrowWindowKeepsEveryToolReachableThroughTheOverflowButton)
{
    Harness h;
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
    // In a window of normal size the Exit button starts at x 468, so at a width of 220 it cannot
    // fit and must move into the overflow.
    h.window->resize(220, h.window->height());
    QToolButton *exit = h.window->toolButtons().last();
    // This is the name Qt itself gives to the extension button of a tool bar. The program does not
    // set it, so a Qt that used another name would stop the test at the next line.
    auto *overflow = h.window->toolBar()->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(overflow, nullptr);
    QTRY_VERIFY(overflow->isVisible());
    EXPECT_FALSE(exit->isVisible());
    overflow->click();
    QTRY_VERIFY(exit->isVisible());
    // Clicking the button in the opened overflow has to work just as it does in the bar.
    exit->click();
    EXPECT_EQ(h.exits, 1);
}

TEST_F(MainWindowTest, ErrorsEscapingACommandReachTheGeneralErrorBox)
{
    Harness h;
    // A full stop is added when the text ends in a letter or digit, as after found and 28. A text
    // that ends in an exclamation mark or a slash is shown unchanged, so that a path does not seem
    // to have a dot at its end.
    const struct {
        const char *thrown;
        const char *shown;
    } cases[] = {{"File not found", "File not found."},
                 {"I/O error 28", "I/O error 28."},
                 {"Already done!", "Already done!"},
                 {"Ends in a path/", "Ends in a path/"}};
    for (const auto &c : cases) {
        // Emptied first, so that each round sees its own box and the count of one holds.
        h.window->messages().clearShown();
        h.window->runCommand([&] { throw std::runtime_error(c.thrown); });
        ASSERT_EQ(h.window->messages().shown().size(), 1);
        const Messages::Shown &box = h.window->messages().shown().first();
        EXPECT_EQ(box.kind, Messages::Kind::Error);
        EXPECT_EQ(box.title, "Sarnith Pro");
        EXPECT_EQ(box.text, QString::fromLatin1(c.shown));
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
    }
}

TEST_F(MainWindowTest, StatusStripShowsProgressOnlyWhileFilesAreAdded)
{
    Harness h;
    h.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window.get()));
    StatusStrip &strip = h.window->statusStrip();
    EXPECT_TRUE(strip.statusBar()->isVisible());
    EXPECT_FALSE(strip.progressBar()->isVisible());
    // The bar's width and the caption's text are already set while both are hidden;
    // beginProgress() only has to bring them up.
    EXPECT_EQ(strip.progressBar()->width(), 173);
    EXPECT_EQ(strip.progressCaption()->text(), "Compressing Files...");
    // The strip is driven by hand here, without adding files. Progress takes the place of the
    // status bar, so the two are not visible together.
    strip.beginProgress(4);
    EXPECT_FALSE(strip.statusBar()->isVisible());
    EXPECT_TRUE(strip.progressBar()->isVisible());
    EXPECT_TRUE(strip.progressCaption()->isVisible());
    strip.stepProgress();
    EXPECT_EQ(strip.progressBar()->value(), 1);
    EXPECT_EQ(strip.progressBar()->maximum(), 4);
    // Ended after one step of four: the status bar must come back however far the count has got,
    // as it would after a run that broke off.
    strip.endProgress();
    EXPECT_TRUE(strip.statusBar()->isVisible());
    EXPECT_FALSE(strip.progressBar()->isVisible());
    // The strip's lower edge meets that of the central widget, so no gap is left under it after
    // the switch.
    EXPECT_EQ(strip.y() + strip.height(), h.window->centralWidget()->height());
}

} // namespace
} // namespace sarnith::test
