// The main window's tool bar and menus, and the one place where the tools'
// commands are connected.

#include "sarnith/MainWindow.h"

#include "package/SetupImage.h"
#include "platform/HelperPrograms.h"
#include "sarnith/FileList.h"
#include "sarnith/HelpSystem.h"
#include "sarnith/Settings.h"
#include "sarnith/WebLinks.h"
#include "toolwindows/CabinetInfoDialogs.h"
#include "toolwindows/OrganiseDialog.h"
#include "wizard/DistributionWizard.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace sarnith {

// The commands that open the tools' dialogs. The tool bar button and the
// menu item of a tool share its command and stay disabled while it has none.
std::function<void()> MainWindow::toolCommand(ToolCommand tool)
{
    switch (tool) {
    case ToolCommand::OrganiseCabs:
        return [this] {
            toolwindows::OrganiseDialog dialog(FMessages, FServices, this);
            dialog.showHelp = [this](int context) { FHelp->showTopic(context); };
            FServices.execDialog(dialog);
        };
    case ToolCommand::GetInfo:
        return [this] {
            toolwindows::CabinetInfoDialog dialog(FMessages, FServices, platform::helperProgramPath("cabarc"), this);
            FServices.execDialog(dialog);
        };
    case ToolCommand::DistributionWizard:
        return [this] {
            // The list's rows from the last to the first: the setup script's order.
            wizard::WizardStart start{
                QString::fromStdString(FSettings.packageName), QString::fromStdString(FSettings.outputDirectory), {}};
            for (int row = FModel->count() - 1; row >= 0; --row)
                start.fileNames << FModel->entry(row).caption;
            wizard::DistributionWizard dialog(
                FMessages, start, package::findResource(package::kSetupResourceType, package::kSetupResourceName),
                this);
            const package::SetupTarget offered = storedSetupTarget();
            dialog.setTarget(offered);
            dialog.setWindowsSetupPath(FWindowsSetupPath);
            FServices.execDialog(dialog);
            // The system a package was last made for is offered next time.
            if (const auto finished = dialog.finishedTarget(); finished && *finished != offered)
                storeSetupTarget(*finished);
        };
    case ToolCommand::EncryptDecrypt:
        return [this] { encryptDecrypt(); };
    }
    return {};
}

void MainWindow::buildToolBar()
{
    // A QToolBar so that buttons that no longer fit a narrowed window move
    // into its overflow menu instead of being cut off.
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setFixedHeight(47);
    // The buttons stand 4 pixels in from the left edge and 2 apart, 14 apart
    // where a bevel stands between them.
    bar->setContentsMargins(1, 0, 0, 0);
    bar->layout()->setSpacing(2);
    FToolBar = bar;

    struct Button {
        const char *hint;
        const char *icon;
        std::function<void()> command; // none: the button stays disabled
        bool separatorAfter = false;
    };
    const Button buttons[] = {
        {"Create new cab", "new", [this] { newCab(); }, true},
        {"Add Files to cab", "add", [this] { addFiles(); }},
        {"Compress Files", "compress", [this] { compressFiles(); }, true},
        {"Encrypt / Decrypt", "encrypt", toolCommand(ToolCommand::EncryptDecrypt)},
        {"Organise cab files", "organise", toolCommand(ToolCommand::OrganiseCabs)},
        {"Distribution Wizard", "wizard", toolCommand(ToolCommand::DistributionWizard), true},
        {"Visit Vantrel on the web", "web", [this] { FServices.openUrl(WebLinks::page(WebLinks::Page::Main)); }},
        {"Get help", "help", [this] { showHelpTopics(); }, true},
        {"Exit", "exit", [this] { exitProgram(); }},
    };
    int number = 1;
    int bevel = 2;
    for (const Button &entry : buttons) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(number++));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(entry.icon))));
        button->setIconSize(QSize(32, 32));
        button->setFixedSize(50, 40);
        const QString hint = QString::fromLatin1(entry.hint);
        button->setProperty("hint", hint);
        button->setToolTip(hint);
        button->setAccessibleName(hint);
        button->setEnabled(bool(entry.command));
        if (entry.command) {
            const auto command = entry.command;
            connect(button, &QToolButton::clicked, this, [this, command] { runCommand(command); });
        }
        bar->addWidget(button);
        FToolButtons.append(button);
        if (entry.separatorAfter) {
            auto *separator = new QFrame(bar);
            separator->setObjectName(QStringLiteral("Bevel%1").arg(bevel++));
            separator->setFrameShape(QFrame::VLine);
            separator->setFrameShadow(QFrame::Sunken);
            separator->setFixedSize(10, 36);
            bar->addWidget(separator);
        }
    }
}

QAction *MainWindow::makeAction(const QString &name, const QString &caption, QMenu *menu)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    if (menu)
        menu->addAction(action);
    return action;
}

QAction *MainWindow::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

QAction *MainWindow::addCommand(QAction *action, std::function<void()> run)
{
    connect(action, &QAction::triggered, this, [this, run] { runCommand(run); });
    return action;
}

QAction *MainWindow::addTool(QAction *action, ToolCommand which)
{
    // A tool's item is enabled once the tool has a command.
    const std::function<void()> run = toolCommand(which);
    action->setEnabled(bool(run));
    return run ? addCommand(action, run) : action;
}

QAction *MainWindow::addSeparator(QMenu *menu, const QString &name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(name);
    action->setParent(this);
    return action;
}

QList<QAction *> MainWindow::addViewToggles(QMenu *menu, QChar number)
{
    QList<QAction *> items;
    static const char *const names[][2] = {{"ToolBar", "&Tool Bar"}, {"ToolTips", "&Tool Tips"}};
    for (const auto &name : names) {
        QAction *item = makeAction(QLatin1String(name[0]) + number, QLatin1String(name[1]), menu);
        item->setCheckable(true);
        item->setChecked(true);
        items.append(item);
    }
    return items;
}

QActionGroup *MainWindow::addStyleItems(QMenu *menu, QChar number)
{
    static const char *const names[] = {"LargeIcons", "SmallIcons", "List", "Details"};
    static const char *const captions[] = {"&Large Icons", "&Small Icons", "&List", "&Details"};
    auto *group = new QActionGroup(this);
    for (int style = 0; style < 4; ++style) {
        QAction *item = makeAction(QLatin1String(names[style]) + number, QLatin1String(captions[style]), menu);
        item->setCheckable(true);
        item->setActionGroup(group);
    }
    return group;
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    buildFileMenu(bar);
    const QList<QAction *> viewToggles = buildViewMenu(bar);
    buildToolsMenu(bar);
    buildHelpMenu(bar);
    buildPopupMenu(viewToggles);
    setViewStyle(FileListView::ViewStyle::Details);
}

void MainWindow::buildFileMenu(QMenuBar *bar)
{
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    addCommand(makeAction(QStringLiteral("NewCab1"), QStringLiteral("&New Cab"), file), [this] { newCab(); });
    // Opens the cabinet information dialog; hidden from the menu.
    addTool(makeAction(QStringLiteral("GetInfo1"), QStringLiteral("&Get Info"), file), ToolCommand::GetInfo)
        ->setVisible(false);
    addSeparator(file, QStringLiteral("N1"))->setVisible(false);
    addCommand(makeAction(QStringLiteral("CompressFiles1"), QStringLiteral("&Compress Files"), file),
               [this] { compressFiles(); });
    addSeparator(file, QStringLiteral("N2"));
    addCommand(makeAction(QStringLiteral("Exit1"), QStringLiteral("E&xit"), file), [this] { exitProgram(); });
}

QList<QAction *> MainWindow::buildViewMenu(QMenuBar *bar)
{
    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View1"));
    const QList<QAction *> viewToggles = addViewToggles(view, QLatin1Char('1'));
    connect(viewToggles[0], &QAction::toggled, this, &MainWindow::setToolBarShown);
    connect(viewToggles[1], &QAction::toggled, this, &MainWindow::setToolTipsShown);
    addSeparator(view, QStringLiteral("N3"));

    FViewGroup = addStyleItems(view, QLatin1Char('1'));
    for (int style = 0; style < 4; ++style)
        connect(FViewGroup->actions().at(style), &QAction::triggered, this,
                [this, style] { setViewStyle(FileListView::ViewStyle(style)); });
    return viewToggles;
}

void MainWindow::buildToolsMenu(QMenuBar *bar)
{
    QMenu *tools = bar->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("Tools1"));
    addTool(makeAction(QStringLiteral("OrganiseCabs1"), QStringLiteral("&Organise Cabs"), tools),
            ToolCommand::OrganiseCabs);
    addTool(makeAction(QStringLiteral("EncryptDecrypt1"), QStringLiteral("Encrypt / &Decrypt"), tools),
            ToolCommand::EncryptDecrypt);
    addSeparator(tools, QStringLiteral("N4"));
    addTool(makeAction(QStringLiteral("DistributionWizard1"), QStringLiteral("Distribution &Wizard"), tools),
            ToolCommand::DistributionWizard);
}

void MainWindow::buildHelpMenu(QMenuBar *bar)
{
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction *sarnithHelp = makeAction(QStringLiteral("SarnithHelp1"), QStringLiteral("&Sarnith Help"), help);
    sarnithHelp->setShortcut(QKeySequence(Qt::Key_F1));
    sarnithHelp->setShortcutContext(Qt::ApplicationShortcut);
    addCommand(sarnithHelp, [this] { showHelpTopics(); });

    QMenu *web = help->addMenu(QStringLiteral("&Vantrel On The Web"));
    web->setObjectName(QStringLiteral("VantrelOnTheWeb1"));
    auto page = [this](WebLinks::Page which) { return [this, which] { FServices.openUrl(WebLinks::page(which)); }; };
    addCommand(makeAction(QStringLiteral("MainPage1"), QStringLiteral("&Main Page"), web), page(WebLinks::Page::Main));
    addCommand(makeAction(QStringLiteral("FreeDownloads1"), QStringLiteral("&Free Downloads"), web),
               page(WebLinks::Page::FreeDownloads));
    addCommand(makeAction(QStringLiteral("InternetProducts1"), QStringLiteral("&Internet Products"), web),
               page(WebLinks::Page::InternetProducts));
    addCommand(makeAction(QStringLiteral("Developers1"), QStringLiteral("&Developers "), web),
               page(WebLinks::Page::Developers));
    addSeparator(web, QStringLiteral("N5"));
    addCommand(makeAction(QStringLiteral("Search1"), QStringLiteral("&Search"), web), page(WebLinks::Page::Search));

    QMenu *mail = help->addMenu(QStringLiteral("&E. Mail Vantrel"));
    mail->setObjectName(QStringLiteral("EMailVantrel1"));
    auto mailTo = [this](WebLinks::Mail which) { return [this, which] { FServices.openUrl(WebLinks::mail(which)); }; };
    addCommand(makeAction(QStringLiteral("Support1"), QStringLiteral("&Support"), mail),
               mailTo(WebLinks::Mail::Support));
    addSeparator(mail, QStringLiteral("N6"));
    addCommand(makeAction(QStringLiteral("MakeASuggestion1"), QStringLiteral("Make A Suggestion"), mail),
               mailTo(WebLinks::Mail::Suggestion));
    addCommand(makeAction(QStringLiteral("RequestAFeature1"), QStringLiteral("Request A Feature"), mail),
               mailTo(WebLinks::Mail::Feature));
    addCommand(makeAction(QStringLiteral("ReportABug1"), QStringLiteral("Report A Bug"), mail),
               mailTo(WebLinks::Mail::Bug));
    addSeparator(help, QStringLiteral("N7"));
    addCommand(makeAction(QStringLiteral("AboutSarnith1"), QStringLiteral("&About Sarnith"), help),
               [this] { showAbout(); });
}

void MainWindow::buildPopupMenu(const QList<QAction *> &viewToggles)
{
    // The file list's pop-up menu; its view items only invoke the View menu's.
    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("PopupMenu1"));
    addCommand(makeAction(QStringLiteral("AddFiles1"), QStringLiteral("&Add Files"), FPopup), [this] { addFiles(); });
    QAction *deleteItem = addCommand(
        makeAction(QStringLiteral("DeleteFiles1"), QStringLiteral("&Delete Files"), FPopup), [this] { deleteFiles(); });
    // The Delete key in the list does what the pop-up's Delete Files does.
    deleteItem->setShortcut(QKeySequence::Delete);
    deleteItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FListView->addAction(deleteItem);
    addSeparator(FPopup, QStringLiteral("N8"));
    addCommand(makeAction(QStringLiteral("ClearList1"), QStringLiteral("&Clear List"), FPopup),
               [this] { clearList(); });
    addSeparator(FPopup, QStringLiteral("N9"));
    const QList<QAction *> popupToggles = addViewToggles(FPopup, QLatin1Char('2'));
    for (int item = 0; item < 2; ++item)
        connect(popupToggles[item], &QAction::triggered, viewToggles[item], &QAction::trigger);
    addSeparator(FPopup, QStringLiteral("N10"));
    FPopupViewGroup = addStyleItems(FPopup, QLatin1Char('2'));
    for (int style = 0; style < 4; ++style)
        connect(FPopupViewGroup->actions().at(style), &QAction::triggered, FViewGroup->actions().at(style),
                &QAction::trigger);
}

} // namespace sarnith
