#include "sarnith/MainWindow.h"

#include "encrypt/EncryptionDialog.h"
#include "sarnith/AboutDialog.h"
#include "sarnith/FileList.h"
#include "sarnith/FormStorage.h"
#include "sarnith/HelpSystem.h"
#include "sarnith/NewCabinetDialog.h"
#include "sarnith/SelfExtractingPreference.h"
#include "sarnith/StatusStrip.h"
#include "sarnith/WebLinks.h"
#include "widgets/CentredDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace sarnith {

namespace {

const QString kProgramTitle = QStringLiteral("Sarnith Pro");
const QString kNoQuery = QStringLiteral("/noquery");

FormStorage formStorage()
{
    return FormStorage(QStringLiteral("Form1"), QStringLiteral("ListView1"));
}

QList<QString> localPaths(const QMimeData *data)
{
    QList<QString> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

} // namespace

std::unique_ptr<QFileDialog> makeAddFilesDialog(QWidget *parent, std::function<void()> help)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Select Files to Archive"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(QStringLiteral("All Files (*.*)"));
    // "*.*" means every file where that filter comes from; taken literally it
    // would hide files without an extension, so the list matches everything.
    if (auto *model = dialog->findChild<QFileSystemModel *>())
        model->setNameFilters({QStringLiteral("*")});
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
        buttons->addButton(QDialogButtonBox::Help);
        QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog.get(), std::move(help));
    }
    return dialog;
}

bool startupQuerySuppressed(const QStringList &arguments)
{
    return arguments.value(1) == kNoQuery || arguments.value(2) == kNoQuery;
}

MainWindow::MainWindow(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), FArguments(arguments), FMessages(this), FHelp(new HelpSystem(this)),
      FModel(new FileListModel(this)), FListView(new FileListView(*FModel)), FStatusStrip(new StatusStrip)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kProgramTitle);
    setWindowIcon(QIcon(QStringLiteral(":/icons/sarnith.svg")));

    FServices = widgets::systemDesktopServices();
    FServices.chooseFiles = [this](QWidget *parent) {
        const std::unique_ptr<QFileDialog> dialog = makeAddFilesDialog(parent, [this] { FHelp->showContents(); });
        return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    };
    FServices.chooseDirectory = NewCabinetDialog::browseForDirectory;
    FServices.exitProgram = [this] {
        close();
        QCoreApplication::quit();
    };

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Panel0"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FBevel = new QFrame(central);
    FBevel->setObjectName(QStringLiteral("Bevel1"));
    FBevel->setFrameShape(QFrame::HLine);
    FBevel->setFrameShadow(QFrame::Sunken);
    FBevel->setFixedHeight(2);
    layout->addWidget(FBevel);
    buildToolBar();
    layout->addWidget(FToolBar);
    layout->addWidget(FListView, 1);
    layout->addWidget(FStatusStrip);
    setCentralWidget(central);
    FListView->setParent(central);
    FStatusStrip->setParent(central);

    buildMenus();

    // Files dropped from the file manager anywhere on the window.
    FDroppedFiles = false;
    setAcceptDrops(true);

    connect(FListView, &FileListView::rowDoubleClicked, this, [this] { runCommand([this] { openSelectedFile(); }); });
    connect(FListView, &FileListView::contextMenuWanted, this, [this](const QPoint &pos) { FPopup->popup(pos); });

    FSettings.selfExtracting = SelfExtractingPreference::learnedDefault();
    // The stub is looked for where the program started, wherever it goes later.
    FStubPath = QDir::currentPath() + QStringLiteral("/extract.exe");
    FCompression = std::make_unique<cabinet::CompressionRun>(static_cast<cabinet::CompressionReporter &>(*this),
                                                             FStubPath.toStdString());

    // Placement and columns as the user left them; centred at the first start.
    const FormStorage storage = formStorage();
    const QList<int> widths = storage.columnWidths();
    if (widths.size() == FileListModel::ColumnCount)
        FListView->setColumnWidths(widths);
    if (!storage.restoreGeometry(*this)) {
        resize(566, 412);
        widgets::centreOnScreen(*this);
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::buildToolBar()
{
    FToolBar = new QWidget(this);
    FToolBar->setObjectName(QStringLiteral("Panel1"));
    FToolBar->setFixedHeight(47);

    struct Button {
        int x;
        const char *hint;
        const char *icon;
        std::function<void()> command;
        bool enabled;
    };
    const Button buttons[] = {
        {4, "Create new cab", "new", [this] { newCab(); }, true},
        {68, "Add Files to cab", "add", [this] { addFiles(); }, true},
        {120, "Compress Files", "compress", [this] { compressFiles(); }, true},
        {184, "Encrypt / Decrypt", "encrypt", [this] { encryptDecrypt(); }, true},
        {236, "Organise cab files", "organise", {}, false},
        {288, "Distribution Wizard", "wizard", {}, false},
        {352, "Visit Vantrel on the web", "web", [this] { FServices.openUrl(WebLinks::page(WebLinks::Page::Main)); }, true},
        {404, "Get help", "help", [this] { showHelpTopics(); }, true},
        {468, "Exit", "exit", [this] { exitProgram(); }, true},
    };
    int number = 1;
    for (const Button &entry : buttons) {
        auto *button = new QToolButton(FToolBar);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(number++));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(entry.icon))));
        button->setIconSize(QSize(32, 32));
        button->setGeometry(entry.x, 3, 50, 40);
        const QString hint = QString::fromLatin1(entry.hint);
        button->setProperty("hint", hint);
        button->setToolTip(hint);
        button->setAccessibleName(hint);
        button->setEnabled(entry.enabled);
        if (entry.command) {
            const auto command = entry.command;
            connect(button, &QToolButton::clicked, this, [this, command] { runCommand(command); });
        }
        FToolButtons.append(button);
    }
    int bevel = 2;
    for (int x : {60, 176, 344, 460}) {
        auto *separator = new QFrame(FToolBar);
        separator->setObjectName(QStringLiteral("Bevel%1").arg(bevel++));
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Sunken);
        separator->setGeometry(x - 1, 5, 3, 36);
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

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto command = [this](QAction *action, std::function<void()> run) {
        connect(action, &QAction::triggered, this, [this, run] { runCommand(run); });
        return action;
    };
    auto separator = [this](QMenu *menu, const QString &name) {
        QAction *action = menu->addSeparator();
        action->setObjectName(name);
        action->setParent(this);
        return action;
    };

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    command(makeAction(QStringLiteral("NewCab1"), QStringLiteral("&New Cab"), file), [this] { newCab(); });
    // Opens the cabinet information dialog; hidden from the menu.
    QAction *getInfo = makeAction(QStringLiteral("GetInfo1"), QStringLiteral("&Get Info"), file);
    getInfo->setVisible(false);
    getInfo->setEnabled(false);
    separator(file, QStringLiteral("N1"))->setVisible(false);
    command(makeAction(QStringLiteral("CompressFiles1"), QStringLiteral("&Compress Files"), file),
            [this] { compressFiles(); });
    separator(file, QStringLiteral("N2"));
    command(makeAction(QStringLiteral("Exit1"), QStringLiteral("E&xit"), file), [this] { exitProgram(); });

    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View1"));
    // "&Tool Bar" and "&Tool Tips", ticked at start; `number` ends their names.
    auto toggles = [this](QMenu *menu, QChar number) {
        QList<QAction *> items;
        static const char *const names[][2] = {{"ToolBar", "&Tool Bar"}, {"ToolTips", "&Tool Tips"}};
        for (const auto &name : names) {
            QAction *item = makeAction(QLatin1String(name[0]) + number, QLatin1String(name[1]), menu);
            item->setCheckable(true);
            item->setChecked(true);
            items.append(item);
        }
        return items;
    };
    const QList<QAction *> viewToggles = toggles(view, QLatin1Char('1'));
    connect(viewToggles[0], &QAction::toggled, this, &MainWindow::setToolBarShown);
    connect(viewToggles[1], &QAction::toggled, this, &MainWindow::setToolTipsShown);
    separator(view, QStringLiteral("N3"));

    // The four view styles, as a radio group of a menu; `number` ends their names.
    auto styleItems = [this](QMenu *menu, QChar number) {
        static const char *const names[] = {"LargeIcons", "SmallIcons", "List", "Details"};
        static const char *const captions[] = {"&Large Icons", "&Small Icons", "&List", "&Details"};
        auto *group = new QActionGroup(this);
        for (int style = 0; style < 4; ++style) {
            QAction *item = makeAction(QLatin1String(names[style]) + number, QLatin1String(captions[style]), menu);
            item->setCheckable(true);
            item->setActionGroup(group);
        }
        return group;
    };
    FViewGroup = styleItems(view, QLatin1Char('1'));
    for (int style = 0; style < 4; ++style)
        connect(FViewGroup->actions().at(style), &QAction::triggered, this,
                [this, style] { setViewStyle(FileListView::ViewStyle(style)); });

    QMenu *tools = bar->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("Tools1"));
    // These open dialogs that are not part of this build yet.
    makeAction(QStringLiteral("OrganiseCabs1"), QStringLiteral("&Organise Cabs"), tools)->setEnabled(false);
    command(makeAction(QStringLiteral("EncryptDecrypt1"), QStringLiteral("Encrypt / &Decrypt"), tools),
            [this] { encryptDecrypt(); });
    separator(tools, QStringLiteral("N4"));
    makeAction(QStringLiteral("DistributionWizard1"), QStringLiteral("Distribution &Wizard"), tools)->setEnabled(false);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction *sarnithHelp = makeAction(QStringLiteral("SarnithHelp1"), QStringLiteral("&Sarnith Help"), help);
    sarnithHelp->setShortcut(QKeySequence(Qt::Key_F1));
    sarnithHelp->setShortcutContext(Qt::ApplicationShortcut);
    command(sarnithHelp, [this] { showHelpTopics(); });

    QMenu *web = help->addMenu(QStringLiteral("&Vantrel On The Web"));
    web->setObjectName(QStringLiteral("VantrelOnTheWeb1"));
    auto page = [this](WebLinks::Page which) {
        return [this, which] { FServices.openUrl(WebLinks::page(which)); };
    };
    command(makeAction(QStringLiteral("MainPage1"), QStringLiteral("&Main Page"), web), page(WebLinks::Page::Main));
    command(makeAction(QStringLiteral("FreeDownloads1"), QStringLiteral("&Free Downloads"), web),
            page(WebLinks::Page::FreeDownloads));
    command(makeAction(QStringLiteral("InternetProducts1"), QStringLiteral("&Internet Products"), web),
            page(WebLinks::Page::InternetProducts));
    command(makeAction(QStringLiteral("Developers1"), QStringLiteral("&Developers "), web),
            page(WebLinks::Page::Developers));
    separator(web, QStringLiteral("N5"));
    command(makeAction(QStringLiteral("Search1"), QStringLiteral("&Search"), web), page(WebLinks::Page::Search));

    QMenu *mail = help->addMenu(QStringLiteral("&E. Mail Vantrel"));
    mail->setObjectName(QStringLiteral("EMailVantrel1"));
    auto mailTo = [this](WebLinks::Mail which) {
        return [this, which] { FServices.openUrl(WebLinks::mail(which)); };
    };
    command(makeAction(QStringLiteral("Support1"), QStringLiteral("&Support"), mail), mailTo(WebLinks::Mail::Support));
    separator(mail, QStringLiteral("N6"));
    command(makeAction(QStringLiteral("MakeASuggestion1"), QStringLiteral("Make A Suggestion"), mail),
            mailTo(WebLinks::Mail::Suggestion));
    command(makeAction(QStringLiteral("RequestAFeature1"), QStringLiteral("Request A Feature"), mail),
            mailTo(WebLinks::Mail::Feature));
    command(makeAction(QStringLiteral("ReportABug1"), QStringLiteral("Report A Bug"), mail),
            mailTo(WebLinks::Mail::Bug));
    separator(help, QStringLiteral("N7"));
    command(makeAction(QStringLiteral("AboutSarnith1"), QStringLiteral("&About Sarnith"), help),
            [this] { showAbout(); });

    // The file list's pop-up menu; its view items only invoke the View menu's.
    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("PopupMenu1"));
    command(makeAction(QStringLiteral("AddFiles1"), QStringLiteral("&Add Files"), FPopup), [this] { addFiles(); });
    command(makeAction(QStringLiteral("DeleteFiles1"), QStringLiteral("&Delete Files"), FPopup),
            [this] { deleteFiles(); });
    separator(FPopup, QStringLiteral("N8"));
    command(makeAction(QStringLiteral("ClearList1"), QStringLiteral("&Clear List"), FPopup), [this] { clearList(); });
    separator(FPopup, QStringLiteral("N9"));
    const QList<QAction *> popupToggles = toggles(FPopup, QLatin1Char('2'));
    for (int item = 0; item < 2; ++item)
        connect(popupToggles[item], &QAction::triggered, viewToggles[item], &QAction::trigger);
    separator(FPopup, QStringLiteral("N10"));
    FPopupViewGroup = styleItems(FPopup, QLatin1Char('2'));
    for (int style = 0; style < 4; ++style)
        connect(FPopupViewGroup->actions().at(style), &QAction::triggered, FViewGroup->actions().at(style),
                &QAction::trigger);
    setViewStyle(FileListView::ViewStyle::Details);
}

void MainWindow::runCommand(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &error) {
        FMessages.generalError(QString::fromStdString(error.what()));
    }
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && !FStartupQueryDone) {
        FStartupQueryDone = true;
        if (!startupQuerySuppressed(FArguments))
            QTimer::singleShot(0, this, [this] { runCommand([this] { showStartupQuery(); }); });
    }
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Ask for the activation the start-up query waits for; without a window
    // manager nobody else would give it.
    if (!FStartupQueryDone && !event->spontaneous())
        activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    formStorage().save(*this, FListView->columnWidths());
    FHelp->close();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drag has finished, so that a message box does not hold up the file manager.
    QTimer::singleShot(0, this, [this, paths] { runCommand([this, paths] { addDroppedFiles(paths); }); });
}

void MainWindow::showStartupQuery()
{
    showNewCabinetDialog();
}

void MainWindow::newCab()
{
    FStatusStrip->setPanelText(0, QString());
    FStatusStrip->setPanelText(1, QString());
    // Files dropped before New Cab are meant for the new cabinet.
    if (!FDroppedFiles)
        clearList();
    FDroppedFiles = false;
    showNewCabinetDialog();
}

void MainWindow::showNewCabinetDialog()
{
    NewCabinetDialog dialog(FMessages, FServices.chooseDirectory, FSettings.selfExtracting, this);
    const int result = FServices.execDialog(dialog);
    if (dialog.exitChosen()) {
        exitProgram();
        return;
    }
    if (result != QDialog::Accepted)
        return;
    const QString title = dialog.packageName() + QStringLiteral(" - ") + kProgramTitle;
    widgets::setApplicationTitle(title);
    setWindowTitle(title);
    FSettings.packageName = dialog.packageName().toStdString();
    FSettings.outputDirectory = dialog.outputDirectory().toStdString();
    FSettings.selfExtracting = dialog.selfExtracting();
}

void MainWindow::addFile(const QString &path)
{
    FModel->add(describeFile(path));
    QCoreApplication::processEvents();
}

void MainWindow::addFiles()
{
    const QStringList paths = FServices.chooseFiles(this);
    for (const QString &path : paths)
        addFile(path);
}

void MainWindow::addDroppedFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        addFile(path);
        FDroppedFiles = true;
    }
}

void MainWindow::deleteFiles()
{
    FModel->removeRowList(FListView->selectedRows());
}

void MainWindow::clearList()
{
    FModel->clear();
}

void MainWindow::openSelectedFile()
{
    const QList<int> rows = FListView->selectedRows();
    if (rows.isEmpty())
        return;
    FServices.openUrl(QUrl::fromLocalFile(FModel->entry(rows.first()).fullPath()));
}

void MainWindow::compressFiles()
{
    if (FSettings.packageName.empty() || FSettings.outputDirectory.empty()) {
        const auto answer = FMessages.error(
            QStringLiteral("You must select File | New and fill in the options for this cab file before you can "
                           "compress the file list."),
            QMessageBox::Ok | QMessageBox::Help);
        if (answer == QMessageBox::Help)
            FHelp->showTopic(1001);
        return;
    }
    FCompression->run(FSettings, FModel->fileRows());
}

void MainWindow::setViewStyle(FileListView::ViewStyle style)
{
    FListView->setViewStyle(style);
    const int chosen = int(style);
    for (int item = 0; item < 4; ++item) {
        FViewGroup->actions().at(item)->setChecked(item == chosen);
        FPopupViewGroup->actions().at(item)->setChecked(item == chosen);
    }
}

void MainWindow::setToolBarShown(bool shown)
{
    FToolBar->setVisible(shown);
    action(QStringLiteral("ToolBar1"))->setChecked(shown);
    action(QStringLiteral("ToolBar2"))->setChecked(shown);
}

void MainWindow::setToolTipsShown(bool shown)
{
    for (QToolButton *button : FToolButtons)
        button->setToolTip(shown ? button->property("hint").toString() : QString());
    action(QStringLiteral("ToolTips1"))->setChecked(shown);
    action(QStringLiteral("ToolTips2"))->setChecked(shown);
}

void MainWindow::encryptDecrypt()
{
    encrypt::EncryptionDialog dialog(FMessages, [this](int context) { FHelp->showTopic(context); },
                                     FServices.execDialog, this);
    FServices.execDialog(dialog);
}

void MainWindow::showAbout()
{
    AboutDialog about(this);
    FServices.execDialog(about);
}

void MainWindow::showHelpTopics()
{
    FHelp->showContents();
}

void MainWindow::exitProgram()
{
    FServices.exitProgram();
}

// How a compression run shows itself in this window.

void MainWindow::setBusy(bool busy)
{
    if (busy) {
        setCursor(Qt::WaitCursor);
        FListView->setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
        FListView->unsetCursor();
    }
}

void MainWindow::setStatusText(const std::string &text)
{
    FStatusStrip->setPanelText(0, QString::fromStdString(text));
}

void MainWindow::processEvents()
{
    QCoreApplication::processEvents();
}

void MainWindow::learn(bool selfExtracting)
{
    SelfExtractingPreference::learn(selfExtracting);
}

void MainWindow::beginAdding(int count)
{
    FStatusStrip->beginProgress(count);
}

void MainWindow::stepAdding()
{
    FStatusStrip->stepProgress();
}

void MainWindow::endAdding()
{
    FStatusStrip->endProgress();
}

void MainWindow::showError(const std::string &text)
{
    FMessages.error(QString::fromStdString(text));
}

void MainWindow::showMessage(const std::string &text)
{
    FMessages.plain(QString::fromStdString(text));
}

} // namespace sarnith
