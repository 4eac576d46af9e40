/*
 * Builds the main window and carries out its commands: filling the file list, choosing cabinet
 * settings and starting a compression run. Settings come from the New Cabinet dialog and stay in
 * FSettings until compressFiles passes them, with the list's rows, to FCompression. The run
 * reports back through the CompressionReporter methods at the end, which show progress, status and
 * messages here. Dialogs, file choosers and program exit go through FServices. Placement and
 * column widths are read in the constructor and saved in closeEvent.
 */
#include "sarnith/MainWindow.h"

#include "encrypt/EncryptionDialog.h"
#include "platform/HelperPrograms.h"
#include "sarnith/AboutDialog.h"
#include "sarnith/FileList.h"
#include "sarnith/FormStorage.h"
#include "sarnith/HelpSystem.h"
#include "sarnith/NewCabinetDialog.h"
#include "sarnith/SelfExtractingPreference.h"
#include "sarnith/Settings.h"
#include "sarnith/StatusStrip.h"
#include "sarnith/WebLinks.h"
#include "widgets/CentredDialog.h"
#include "widgets/ScreenFit.h"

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

// The constructor and closeEvent both use this, so that they read and write the same keys.
FormStorage formStorage()
{
    return FormStorage(QStringLiteral("Form1"), QStringLiteral("ListView1"));
}

QList<QString> localPaths(const QMimeData *data)
{
    QList<QString> paths;
    if (!data || !data->hasUrls())
        return paths;
    // Links to anything but local files are dropped, so a drag with only web addresses counts as
    // empty.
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
    // The two findChild calls below need Qt's own dialog: a native one has no Qt file model or
    // button box to adjust.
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
    // value() gives an empty string past the end of the list, so a short command line needs no
    // length check.
    return arguments.value(1) == kNoQuery || arguments.value(2) == kNoQuery;
}

MainWindow::MainWindow(const QStringList &arguments, QWidget *parent, const std::string &helperProgramDirectory)
    : QMainWindow(parent), FArguments(arguments), FMessages(this), FHelp(new HelpSystem(this)),
      FModel(new FileListModel(this)), FListView(new FileListView(*FModel)), FStatusStrip(new StatusStrip)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kProgramTitle);
    setWindowIcon(QIcon(QStringLiteral(":/icons/sarnith.svg")));
    FMessages.setHelpHandler([this](int context) { FHelp->showTopic(context); });

    // This assignment fills in the whole set of services, so the replacements below must follow
    // it.
    FServices = widgets::systemDesktopServices();
    // Cancelling gives an empty list, which addFiles treats as nothing to add.
    FServices.chooseFiles = [this](QWidget *parent) {
        const std::unique_ptr<QFileDialog> dialog = makeAddFilesDialog(parent, [this] { FHelp->showContents(); });
        return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    };
    FServices.chooseDirectory = NewCabinetDialog::browseForDirectory;
    // close() comes first so that closeEvent saves the placement before the program quits.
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
    // FToolBar is null until the tool bar is built, so this must precede adding it to the layout.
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
    FSettings.compression = storedCompression();
    // The stub is fixed now, wherever the current directory goes later: the
    // one in the starting directory, else the installed helper.
    FStubPath = QString::fromStdString(
        platform::selfExtractorStubPath(QDir::currentPath().toStdString(), helperProgramDirectory));
    FWindowsStubPath = QString::fromStdString(platform::windowsSelfExtractorStubPath(helperProgramDirectory));
    FWindowsSetupPath = QString::fromStdString(platform::windowsSetupProgramPath(helperProgramDirectory));
    FWindowsTarget = SelfExtractingPreference::windowsTarget();
    // CompressionReporter is a private base, so the conversion to it is possible only inside this
    // class.
    FCompression = std::make_unique<cabinet::CompressionRun>(static_cast<cabinet::CompressionReporter &>(*this),
                                                             FStubPath.toStdString());

    // Placement and columns as the user left them; centred at the first start.
    const FormStorage storage = formStorage();
    const QList<int> widths = storage.columnWidths();
    // A missing, unreadable or wrongly sized list is ignored, and the view keeps its starting
    // widths.
    if (widths.size() == FileListModel::ColumnCount)
        FListView->setColumnWidths(widths);
    if (!storage.restoreGeometry(*this)) {
        resize(566, 412);
        widgets::fitOnScreen(*this);
        widgets::centreOnScreen(*this);
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::runCommand(const std::function<void()> &command)
{
    // Exceptions must not pass through Qt's event loop, so slots and timers wrap their work in
    // this call. It catches std::exception and the types derived from it.
    try {
        command();
    } catch (const std::exception &error) {
        FMessages.generalError(QString::fromStdString(error.what()));
    }
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && !FStartupQueryDone) {
        // The flag is set before the query is queued, so later activations don't queue it again,
        // even when the command line suppresses it. The zero timer lets the activation finish
        // before a modal dialog opens.
        FStartupQueryDone = true;
        if (!startupQuerySuppressed(FArguments))
            QTimer::singleShot(0, this, [this] { runCommand([this] { showStartupQuery(); }); });
    }
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The layout may have grown the window past the screen at a large font.
    if (!event->spontaneous())
        widgets::fitOnScreen(*this);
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
    // A drag that is not accepted here brings no drop, so the pointer shows that the window won't
    // take it.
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
    NewCabinetDialog dialog(FMessages, FServices.chooseDirectory, FSettings.selfExtracting, FSettings.compression,
                            FWindowsTarget, this);
    const int result = FServices.execDialog(dialog);
    // The exit choice is tested before the result, so it takes effect however the dialog ended. A
    // plain cancel leaves the settings and the title untouched.
    if (dialog.exitChosen()) {
        exitProgram();
        return;
    }
    if (result != QDialog::Accepted)
        return;
    // A package named "Tools" gives the title "Tools - Sarnith Pro".
    const QString title = dialog.packageName() + QStringLiteral(" - ") + kProgramTitle;
    widgets::setApplicationTitle(title);
    setWindowTitle(title);
    FSettings.packageName = dialog.packageName().toStdString();
    FSettings.outputDirectory = dialog.outputDirectory().toStdString();
    FSettings.selfExtracting = dialog.selfExtracting();
    FSettings.compression = dialog.compression();
    storeCompression(FSettings.compression);
    // The target matters only for a self-extracting cabinet, so otherwise the dialog's choice is
    // ignored and the earlier one stays. It is stored only when it changes.
    if (FSettings.selfExtracting && dialog.forWindows() != FWindowsTarget) {
        FWindowsTarget = dialog.forWindows();
        SelfExtractingPreference::setWindowsTarget(FWindowsTarget);
    }
}

void MainWindow::addFile(const QString &path)
{
    FModel->add(describeFile(path));
    // Pending events are handled after each file, so the list visibly grows while many files are
    // added.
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
    // The flag is set inside the loop, so an empty list leaves it alone, and an error at a later
    // file still keeps the earlier ones for New Cab.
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
    // selectedRows is in ascending order, so with several rows selected the topmost one is opened.
    const QList<int> rows = FListView->selectedRows();
    if (rows.isEmpty())
        return;
    FServices.openUrl(QUrl::fromLocalFile(FModel->entry(rows.first()).fullPath()));
}

void MainWindow::compressFiles()
{
    // Both values stay empty until the New Cabinet dialog has been accepted, so this test stops a
    // run without settings. Choosing Help opens topic 1001 and also ends the command.
    if (FSettings.packageName.empty() || FSettings.outputDirectory.empty()) {
        const auto answer = FMessages.error(
            QStringLiteral("You must select File | New and fill in the options for this cab file before you can "
                           "compress the file list."),
            QMessageBox::Ok | QMessageBox::Help);
        if (answer == QMessageBox::Help)
            FHelp->showTopic(1001);
        return;
    }
    // The target can change between runs, so the stub path is set afresh before each one.
    FCompression->setStubPath((FWindowsTarget ? FWindowsStubPath : FStubPath).toStdString());
    FCompression->run(FSettings, FModel->fileRows());
}

void MainWindow::setViewStyle(FileListView::ViewStyle style)
{
    FListView->setViewStyle(style);
    // The style's number is used as a position in both groups, so their items must stand in the
    // order of ViewStyle: List is 2 and ticks the third item of the menu and of the pop-up.
    const int chosen = int(style);
    for (int item = 0; item < 4; ++item) {
        FViewGroup->actions().at(item)->setChecked(item == chosen);
        FPopupViewGroup->actions().at(item)->setChecked(item == chosen);
    }
}

void MainWindow::setToolBarShown(bool shown)
{
    FToolBar->setVisible(shown);
    // The names ending in 1 and 2 are the menu bar's and the pop-up's copies of one toggle; both
    // are set so that they agree.
    action(QStringLiteral("ToolBar1"))->setChecked(shown);
    action(QStringLiteral("ToolBar2"))->setChecked(shown);
}

void MainWindow::setToolTipsShown(bool shown)
{
    // The text stays in the button's "hint" property, so it can return after being hidden. Qt
    // shows no tip for an empty string.
    for (QToolButton *button : FToolButtons)
        button->setToolTip(shown ? button->property("hint").toString() : QString());
    action(QStringLiteral("ToolTips1"))->setChecked(shown);
    action(QStringLiteral("ToolTips2"))->setChecked(shown);
}

void MainWindow::encryptDecrypt()
{
    encrypt::EncryptionDialog dialog(
        FMessages, [this](int context) { FHelp->showTopic(context); }, FServices.execDialog, this);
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
    // Going through the service lets a caller of services() replace what exiting does.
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
        // Unsetting, rather than setting an arrow, lets the list inherit its parent's cursor
        // again.
        FListView->unsetCursor();
    }
}

void MainWindow::setStatusText(const std::string &text)
{
    FStatusStrip->setPanelText(0, QString::fromStdString(text));
}

void MainWindow::processEvents()
{
    // The qualified name is needed: a bare processEvents() would call this method again without
    // end.
    QCoreApplication::processEvents();
}

void MainWindow::learn(bool selfExtracting)
{
    // The constructor asks the same class for its learned default when the settings are first
    // filled.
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
    // The box's answer is dropped, as the reporter interface has no way to return a choice to the
    // run.
    FMessages.error(QString::fromStdString(text));
}

void MainWindow::showMessage(const std::string &text)
{
    FMessages.plain(QString::fromStdString(text));
}

} // namespace sarnith
