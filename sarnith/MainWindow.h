#pragma once

#include "cabinet/CompressionRun.h"
#include "sarnith/FileListView.h"
#include "widgets/DesktopServices.h"
#include "widgets/Messages.h"

#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QDialog;
class QFileDialog;
class QFrame;
class QMenu;
class QMenuBar;
class QToolButton;

namespace sarnith {

class FileListModel;
class HelpSystem;
class StatusStrip;

// The open dialog of Add Files: several files, all of them shown, and a Help
// button that calls `help`.
std::unique_ptr<QFileDialog> makeAddFilesDialog(QWidget *parent, std::function<void()> help);

// True when the first or the second argument after the program's name is
// exactly "/noquery": the New Cabinet File dialog is then not shown at start.
bool startupQuerySuppressed(const QStringList &arguments);

// The program's main window ("Form1"): the tool bar, the file list and the
// status strip, with the commands of its menus.
class MainWindow : public QMainWindow, private cabinet::CompressionReporter {
    Q_OBJECT
public:
    // `arguments`: the command line, the program's name first.
    // `helperProgramDirectory` stands for the running program's directory
    // where the helper programs are looked for (platform/HelperPrograms.h).
    explicit MainWindow(const QStringList &arguments, QWidget *parent = nullptr,
                        const std::string &helperProgramDirectory = std::string());
    ~MainWindow() override;

    widgets::DesktopServices &services() { return FServices; }
    widgets::Messages &messages() { return FMessages; }
    HelpSystem &help() { return *FHelp; }
    FileListModel &fileList() { return *FModel; }
    FileListView &fileListView() { return *FListView; }
    StatusStrip &statusStrip() { return *FStatusStrip; }
    QWidget *toolBar() const { return FToolBar; }
    QList<QToolButton *> toolButtons() const { return FToolButtons; }
    QMenu *popupMenu() const { return FPopup; }
    // A menu item or pop-up item by its name ("Details1", "Details2", ...).
    QAction *action(const QString &name) const;

    // The cabinet settings.
    const cabinet::CabinetSettings &cabinetSettings() const { return FSettings; }
    bool droppedFiles() const { return FDroppedFiles; }
    const QString &stubPath() const { return FStubPath; }
    // The stub of the Windows target (the helper extract-windows.exe), and
    // whether the author chose that target.
    const QString &windowsStubPath() const { return FWindowsStubPath; }
    bool windowsTarget() const { return FWindowsTarget; }
    // The setup program for Windows end users (the helper setup-win.exe).
    const QString &windowsSetupPath() const { return FWindowsSetupPath; }
    bool startupQueryDone() const { return FStartupQueryDone; }

    // Commands.
    void newCab();
    void addFiles();
    void addDroppedFiles(const QStringList &paths);
    void deleteFiles();
    void clearList();
    void openSelectedFile();
    void compressFiles();
    void setViewStyle(FileListView::ViewStyle style);
    void setToolBarShown(bool shown);
    void setToolTipsShown(bool shown);
    void encryptDecrypt();
    void showAbout();
    void showHelpTopics();
    void exitProgram();

    // Runs one command; an error escaping it goes to the general error box.
    void runCommand(const std::function<void()> &command);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class ToolCommand {
        EncryptDecrypt,
        OrganiseCabs,
        DistributionWizard,
        GetInfo
    };
    std::function<void()> toolCommand(ToolCommand tool);
    void buildToolBar();
    void buildMenus();
    // buildMenus' steps: the bar's menus from left to right, then the pop-up.
    void buildFileMenu(QMenuBar *bar);
    QList<QAction *> buildViewMenu(QMenuBar *bar); // returns its two toggles
    void buildToolsMenu(QMenuBar *bar);
    void buildHelpMenu(QMenuBar *bar);
    void buildPopupMenu(const QList<QAction *> &viewToggles);
    QAction *makeAction(const QString &name, const QString &caption, QMenu *menu);
    // Runs `run` when the item is chosen.
    QAction *addCommand(QAction *action, std::function<void()> run);
    // The tool's command, if it has one; the item stays disabled otherwise.
    QAction *addTool(QAction *action, ToolCommand which);
    QAction *addSeparator(QMenu *menu, const QString &name);
    // "&Tool Bar" and "&Tool Tips", ticked at start; `number` ends their names.
    QList<QAction *> addViewToggles(QMenu *menu, QChar number);
    // The four view styles, as a radio group of a menu; `number` ends their names.
    QActionGroup *addStyleItems(QMenu *menu, QChar number);
    void showStartupQuery();
    void showNewCabinetDialog();
    void addFile(const QString &path);

    // CompressionReporter: how a compression run shows itself here.
    void setBusy(bool busy) override;
    void setStatusText(const std::string &text) override;
    void processEvents() override;
    void learn(bool selfExtracting) override;
    void beginAdding(int count) override;
    void stepAdding() override;
    void endAdding() override;
    void showError(const std::string &text) override;
    void showMessage(const std::string &text) override;

    QStringList FArguments;
    widgets::DesktopServices FServices;
    widgets::Messages FMessages;
    HelpSystem *FHelp;
    FileListModel *FModel;
    FileListView *FListView;
    StatusStrip *FStatusStrip;
    QFrame *FBevel = nullptr;
    QWidget *FToolBar = nullptr;
    QList<QToolButton *> FToolButtons;
    QMenu *FPopup = nullptr;
    QActionGroup *FViewGroup = nullptr;
    QActionGroup *FPopupViewGroup = nullptr;

    cabinet::CabinetSettings FSettings;
    bool FDroppedFiles = false;
    QString FStubPath;
    QString FWindowsStubPath;
    QString FWindowsSetupPath;
    bool FWindowsTarget = false;
    std::unique_ptr<cabinet::CompressionRun> FCompression;
    bool FStartupQueryDone = false;
};

} // namespace sarnith
