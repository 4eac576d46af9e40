#pragma once

#include "widgets/CentredDialog.h"

#include "platform/FileIdentity.h"

#include <QByteArray>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace sarnith::widgets {
class Messages;
struct DesktopServices;
} // namespace sarnith::widgets

namespace sarnith::utilities {
class TFileIterator;
}

namespace sarnith::toolwindows {

class FindFileAnimation;

// "Organise Cabs": finds every cabinet on one drive in the background, lists
// them checked, and moves the checked ones into one folder without ever
// replacing a file.
//
// The search runs on a worker thread. Its handlers never wait for this
// window: the query's answer is worked out on the worker, and what the other
// events do to the controls is posted to this window, so it happens on the
// user interface thread in the events' order. The window counts the search
// threads it has started and not seen end: closing, destruction and a drive
// change wait for that count as well as for the search to be idle, while
// those posts keep arriving, so no worker is left touching the iterator; posts
// still queued when the window goes are dropped with it, so none reaches a
// freed window.
class OrganiseDialog : public widgets::CentredDialog {
    Q_OBJECT
public:
    OrganiseDialog(widgets::Messages &messages, widgets::DesktopServices &services, QWidget *parent = nullptr);
    ~OrganiseDialog() override;

    // The help topic behind each control's help context; nothing when unset.
    std::function<void(int context)> showHelp;

    utilities::TFileIterator &iterator() { return *FIterator; }
    QComboBox *driveBox() const { return FDrives; }
    QLineEdit *directoryEdit() const { return FDirectory; }
    QToolButton *browseButton() const { return FBrowse; }
    QListWidget *list() const { return FList; }
    FindFileAnimation *animation() const { return FAnimation; }
    QPushButton *searchButton() const { return FSearch; }
    QPushButton *stopButton() const { return FStop; }
    QPushButton *organiseButton() const { return FOrganise; }
    QPushButton *closeButton() const { return FClose; }

    // The found files' paths as the filesystem spells them, in list order,
    // and the folder each was found in.
    std::string entryPath(int row) const;
    platform::FileIdentity entryFolder(int row) const;
    // Search threads started and not yet ended.
    int runningSearches() const { return FRunning.load(std::memory_order_acquire); }

    // Every way of closing passes here: a running search is stopped and
    // waited for first.
    void done(int result) override;

private:
    // The constructor's steps, in the order it takes them.
    struct Labels {
        QLabel *drive = nullptr;
        QLabel *directory = nullptr;
        QLabel *hint = nullptr;
        QWidget *bevel = nullptr;
    };
    void makeInputs();
    void makeList();
    void makeButtons();
    Labels makeLabels();
    void makePopupMenu();
    void layOut(const Labels &labels);
    void addHelp();
    void connectControls();
    void connectSearch();

    void buildDriveList();
    void driveChanged();
    void browse();
    void search();
    void stop();
    void organise();
    void setAllChecks(bool checked);
    void waitForIdle();
    bool searchesEnded() const;

    // The search's events, queued by the worker, taken on the user interface thread.
    struct Posted {
        enum Kind {
            Activated,
            Added,
            Terminated
        } kind;
        QByteArray path;
        platform::FileIdentity folder;
    };
    void post(Posted event);
    Q_INVOKABLE void deliverPosted();
    void searchActivated();
    void fileAdded(const QByteArray &path, const platform::FileIdentity &folder);
    void searchTerminated();

    widgets::Messages &FMessages;
    widgets::DesktopServices &FServices;
    std::unique_ptr<utilities::TFileIterator> FIterator;
    std::atomic<int> FRunning{0};
    std::mutex FPostedMutex;
    std::deque<Posted> FPosted;
    QComboBox *FDrives = nullptr;
    QLineEdit *FDirectory = nullptr;
    QToolButton *FBrowse = nullptr;
    QListWidget *FList = nullptr;
    FindFileAnimation *FAnimation = nullptr;
    QPushButton *FSearch = nullptr;
    QPushButton *FStop = nullptr;
    QPushButton *FOrganise = nullptr;
    QPushButton *FClose = nullptr;
};

} // namespace sarnith::toolwindows
