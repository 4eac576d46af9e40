#include "toolwindows/OrganiseDialog.h"

#include "toolwindows/FindFileAnimation.h"
#include "utilities/FileIterator.h"
#include "utilities/FileIteratorThread.h"
#include "utilities/Organiser.h"
#include "widgets/BrowseButton.h"
#include "widgets/ContextHelp.h"
#include "widgets/DesktopServices.h"
#include "widgets/Messages.h"
#include "widgets/PaintingWait.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>
#include <vector>

namespace sarnith::toolwindows {

namespace {

const char kFinished[] = "Vantrel Sarnith has finished moving your file(s).";
// How many of the files that did not move the finishing message names.
constexpr std::size_t kStayedNamed = 10;
constexpr int kPathRole = Qt::UserRole;
constexpr int kDeviceRole = Qt::UserRole + 1;
constexpr int kInodeRole = Qt::UserRole + 2;

std::string toNative(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace

OrganiseDialog::OrganiseDialog(widgets::Messages &messages, widgets::DesktopServices &services, QWidget *parent)
    : widgets::CentredDialog(parent, widgets::TitleBarButtons::CloseAndHelp), FMessages(messages), FServices(services),
      FIterator(std::make_unique<utilities::TFileIterator>())
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Organise Cabs"));
    setModal(true);

    // Made in the order the focus moves through them.
    makeInputs();
    makeList();
    makeButtons();
    const Labels labels = makeLabels();
    makePopupMenu();
    layOut(labels);
    addHelp();
    connectControls();
    connectSearch();

    // Choosing the starting drive counts as a change: the root folder is the
    // current directory's drive from the start.
    buildDriveList();
    driveChanged();
    connect(FDrives, &QComboBox::currentIndexChanged, this, &OrganiseDialog::driveChanged);
}

void OrganiseDialog::makeInputs()
{
    FDrives = new QComboBox(this);
    FDrives->setObjectName(QStringLiteral("DriveComboBox1"));
    FDirectory = new QLineEdit(this);
    FDirectory->setObjectName(QStringLiteral("Edit1"));
    FBrowse = widgets::makeBrowseButton(FDirectory,
                                        {QStringLiteral("SpeedButton1"), style()->standardIcon(QStyle::SP_DirIcon),
                                         QStringLiteral("Browse for the directory to store cab files")});
}

void OrganiseDialog::makeList()
{
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("CheckListBox1"));
    FList->setUniformItemSizes(true);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    FAnimation = new FindFileAnimation(this);
    FAnimation->setObjectName(QStringLiteral("Animate1"));
}

void OrganiseDialog::makeButtons()
{
    FSearch = new QPushButton(QStringLiteral("&Search"), this);
    FSearch->setObjectName(QStringLiteral("Button2"));
    FStop = new QPushButton(QStringLiteral("&Stop"), this);
    FStop->setObjectName(QStringLiteral("Button4"));
    FOrganise = new QPushButton(QStringLiteral("&Organise"), this);
    FOrganise->setObjectName(QStringLiteral("Button3"));
    FClose = new QPushButton(QStringLiteral("&Close"), this);
    FClose->setObjectName(QStringLiteral("Button1"));
    FSearch->setDefault(true);
    FStop->setEnabled(false);
    FOrganise->setEnabled(false);
    for (QPushButton *button : {FSearch, FStop, FOrganise, FClose})
        button->setAutoDefault(button == FSearch);
}

OrganiseDialog::Labels OrganiseDialog::makeLabels()
{
    Labels labels;
    labels.drive = new QLabel(QStringLiteral("Drive to search:"), this);
    labels.drive->setObjectName(QStringLiteral("Label6"));
    labels.drive->setBuddy(FDrives);
    labels.directory = new QLabel(QStringLiteral("Directory to store cab files:"), this);
    labels.directory->setObjectName(QStringLiteral("Label3"));
    labels.directory->setBuddy(FDirectory);
    labels.hint = new QLabel(QStringLiteral("Uncheck any files you do not wish to move."), this);
    labels.hint->setObjectName(QStringLiteral("Label5"));
    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    labels.bevel = bevel;
    return labels;
}

void OrganiseDialog::makePopupMenu()
{
    auto *popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *checkAll = popup->addAction(QStringLiteral("&Check All"));
    checkAll->setObjectName(QStringLiteral("CheckAll1"));
    QAction *uncheckAll = popup->addAction(QStringLiteral("&Uncheck All"));
    uncheckAll->setObjectName(QStringLiteral("UncheckAll1"));
    connect(checkAll, &QAction::triggered, this, [this] { setAllChecks(true); });
    connect(uncheckAll, &QAction::triggered, this, [this] { setAllChecks(false); });
    connect(FList, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint &pos) { popup->popup(FList->viewport()->mapToGlobal(pos)); });
}

void OrganiseDialog::layOut(const Labels &labels)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(2);
    layout->addWidget(labels.drive);
    layout->addWidget(FDrives);
    layout->addSpacing(6);
    layout->addWidget(labels.directory);
    layout->addLayout(widgets::makeBrowseRow(FDirectory, FBrowse));
    layout->addSpacing(8);
    auto *listRow = new QHBoxLayout;
    listRow->setSpacing(8);
    listRow->addWidget(FList, 1);
    listRow->addWidget(FAnimation, 0, Qt::AlignTop);
    layout->addLayout(listRow, 1);
    layout->addSpacing(4);
    layout->addWidget(labels.hint);
    layout->addSpacing(6);
    layout->addWidget(labels.bevel);
    layout->addSpacing(6);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *button : {FSearch, FStop, FOrganise, FClose})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // 462 x 371 at the standard font; larger fonts get the room they need.
    const QSize needed = layout->sizeHint();
    setFixedSize(std::max(462, needed.width()), std::max(371, needed.height()));
}

void OrganiseDialog::addHelp()
{
    auto *help = new widgets::ContextHelp(this, [this](int context) {
        if (showHelp)
            showHelp(context);
    });
    const std::pair<QWidget *, int> contexts[] = {{FDrives, 10}, {FDirectory, 11}, {FList, 12}, {FSearch, 2},
                                                  {FStop, 2},    {FOrganise, 2},   {FClose, 2}};
    for (const auto &[control, context] : contexts)
        help->add(control, context);
}

void OrganiseDialog::connectControls()
{
    connect(FBrowse, &QToolButton::clicked, this, &OrganiseDialog::browse);
    connect(FSearch, &QPushButton::clicked, this, &OrganiseDialog::search);
    connect(FStop, &QPushButton::clicked, this, &OrganiseDialog::stop);
    connect(FOrganise, &QPushButton::clicked, this, &OrganiseDialog::organise);
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
}

void OrganiseDialog::connectSearch()
{
    using namespace utilities;
    FIterator->SetName("Iterator");
    FIterator->SetOptions({fiPath, fiDetails, fiRecurseFolders});
    // The worker never waits for this window; see the class comment.
    FIterator->OnActivate = [this](platform::TComponent *) { post({Posted::Activated, {}, {}}); };
    FIterator->OnAddFileQuery = [](platform::TComponent *, const std::string &name, const TFileInfo &, bool &canAdd) {
        canAdd = isCabinetName(name);
    };
    FIterator->OnAddFile = [this](platform::TComponent *, const std::string &name, const TFileInfo &) {
        post({Posted::Added, QByteArray(name.data(), qsizetype(name.size())), FIterator->currentFolder()});
    };
    FIterator->OnTerminate = [this](platform::TComponent *) { post({Posted::Terminated, {}, {}}); };
}

OrganiseDialog::~OrganiseDialog()
{
    // A window freed without closing: its searches must end before the
    // iterator goes. The handlers never wait for this thread, so the search
    // gets there without it; one whose worker had not begun yet is stopped
    // as soon as it runs.
    while (!searchesEnded()) {
        FIterator->Stop();
        std::this_thread::yield();
    }
}

bool OrganiseDialog::searchesEnded() const
{
    return FRunning.load(std::memory_order_acquire) == 0 && FIterator->Idle();
}

void OrganiseDialog::buildDriveList()
{
    const QString current = QStorageInfo(QDir::currentPath()).rootPath();
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (!volume.isValid() || !volume.isReady() || roots.contains(root) || !QFileInfo(root).isDir()
            || !utilities::holdsUserFiles(volume.fileSystemType().toStdString(), toNative(root)))
            continue;
        roots.append(root);
        const QString label = volume.name();
        FDrives->addItem(label.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, label), root);
    }
    if (!current.isEmpty() && !roots.contains(current))
        FDrives->addItem(current, current);
    FDrives->setCurrentIndex(std::max(0, FDrives->findData(current)));
}

void OrganiseDialog::driveChanged()
{
    const QString root = FDrives->currentData().toString();
    if (root.isEmpty())
        return;
    // A worker started but not yet running is about to read the root: wait
    // until it runs (then the change is refused as during any search) or
    // has ended.
    widgets::waitPainting([this] { return FRunning.load(std::memory_order_acquire) == 0 || !FIterator->Idle(); },
                          std::chrono::milliseconds(1));
    try {
        FIterator->SetRootFolder(toNative(root));
    } catch (const utilities::EFileIteratorError &e) {
        // The search goes on over the old drive, which stays in force.
        FMessages.generalError(QString::fromUtf8(e.what()), this);
    }
}

void OrganiseDialog::browse()
{
    const QString folder = FServices.chooseDirectory ? FServices.chooseDirectory(this) : QString();
    if (!folder.isEmpty())
        FDirectory->setText(QDir::toNativeSeparators(folder));
}

void OrganiseDialog::search()
{
    FAnimation->start();
    FClose->setEnabled(false);
    FOrganise->setEnabled(false);
    // Refused on the worker while a search runs or stops; that one goes on.
    utilities::TFileIteratorThread::Create(FIterator.get(), false, &FRunning);
    FStop->setEnabled(true);
}

void OrganiseDialog::stop()
{
    FIterator->Stop();
    FAnimation->stop();
}

// The worker's events travel in a queue of this window's own, under a lock,
// and a bare call asks the user interface thread to take them: all they
// carry passes through the lock, never through the event system's memory.
void OrganiseDialog::post(Posted event)
{
    {
        std::lock_guard lock(FPostedMutex);
        FPosted.push_back(std::move(event));
    }
    QMetaObject::invokeMethod(this, "deliverPosted", Qt::QueuedConnection);
}

void OrganiseDialog::deliverPosted()
{
    std::deque<Posted> events;
    {
        std::lock_guard lock(FPostedMutex);
        events.swap(FPosted);
    }
    for (const Posted &event : events) {
        switch (event.kind) {
        case Posted::Activated:
            searchActivated();
            break;
        case Posted::Added:
            fileAdded(event.path, event.folder);
            break;
        case Posted::Terminated:
            searchTerminated();
            break;
        }
    }
}

void OrganiseDialog::searchActivated()
{
    FList->clear();
    FStop->setEnabled(true);
}

void OrganiseDialog::fileAdded(const QByteArray &path, const platform::FileIdentity &folder)
{
    auto *item = new QListWidgetItem(QFile::decodeName(path), FList);
    item->setData(kPathRole, path);
    item->setData(kDeviceRole, qulonglong(folder.device));
    item->setData(kInodeRole, qulonglong(folder.inode));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    FStop->setEnabled(true);
}

void OrganiseDialog::searchTerminated()
{
    FClose->setEnabled(true);
    FOrganise->setEnabled(true);
    FStop->setEnabled(false);
    FAnimation->stop();
}

std::string OrganiseDialog::entryPath(int row) const
{
    return FList->item(row)->data(kPathRole).toByteArray().toStdString();
}

platform::FileIdentity OrganiseDialog::entryFolder(int row) const
{
    const QListWidgetItem *item = FList->item(row);
    return {item->data(kDeviceRole).toULongLong(), item->data(kInodeRole).toULongLong()};
}

namespace {

// The finishing message, and the files that did not move with the reason
// each stayed, the first few by name.
QString finishedText(const std::vector<utilities::MoveOutcome> &stayed)
{
    QString text = QString::fromLatin1(kFinished);
    if (stayed.empty())
        return text;
    text += QStringLiteral("\n\n%1 of them stayed where they were:").arg(stayed.size());
    const std::size_t named = std::min(stayed.size(), kStayedNamed);
    for (std::size_t i = 0; i < named; ++i)
        text += QStringLiteral("\n%1: %2")
                    .arg(QFile::decodeName(QByteArray::fromStdString(stayed[i].source)),
                         QString::fromStdString(utilities::stayedText(stayed[i])));
    if (stayed.size() > named)
        text += QStringLiteral("\n... and %1 more.").arg(stayed.size() - named);
    return text;
}

} // namespace

void OrganiseDialog::organise()
{
    utilities::Organiser organiser(toNative(FDirectory->text()));
    std::vector<utilities::MoveOutcome> stayed;
    for (int row = 0; row < FList->count(); ++row)
        if (FList->item(row)->checkState() == Qt::Checked) {
            utilities::MoveOutcome outcome = organiser.move({entryPath(row), entryFolder(row)});
            if (!outcome.moved())
                stayed.push_back(std::move(outcome));
        }
    for (int row = FList->count() - 1; row >= 0; --row)
        if (FList->item(row)->checkState() == Qt::Checked)
            delete FList->takeItem(row);
    // The files that did not move are said in the same box, or the message
    // would claim a move that did not happen.
    FMessages.information(finishedText(stayed), this);
}

void OrganiseDialog::setAllChecks(bool checked)
{
    FList->setUpdatesEnabled(false);
    for (int row = FList->count() - 1; row >= 0; --row)
        FList->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    FList->setUpdatesEnabled(true);
}

void OrganiseDialog::waitForIdle()
{
    if (searchesEnded())
        return;
    FIterator->Stop();
    // The search's posts keep arriving meanwhile; the user's input waits.
    // Each check stops again a search whose worker began after the last one.
    widgets::waitPainting(
        [this] {
            FIterator->Stop();
            return searchesEnded();
        },
        std::chrono::milliseconds(200));
}

void OrganiseDialog::done(int result)
{
    waitForIdle();
    FAnimation->stop();
    widgets::CentredDialog::done(result);
}

} // namespace sarnith::toolwindows
