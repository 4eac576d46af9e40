#include "toolwindows/CabinetInfoDialogs.h"

#include "platform/ChildProcess.h"
#include "utilities/CabinetListing.h"
#include "widgets/BrowseButton.h"
#include "widgets/DesktopServices.h"
#include "widgets/Messages.h"
#include "widgets/PaintingWait.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace sarnith::toolwindows {

CabinetListingDialog::CabinetListingDialog(widgets::Messages &messages, const QString &name, std::string cabarc,
                                           QWidget *parent)
    : widgets::CentredDialog(parent, widgets::TitleBarButtons::None), FMessages(messages), FCabinet(name),
      FCabarc(std::move(cabarc)), FName(new QLineEdit(this)), FMemo(new QPlainTextEdit(this)),
      FOk(new QPushButton(QStringLiteral("&OK"), this)), FTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Cabinet Information"));
    setModal(true);

    auto *label = new QLabel(QStringLiteral("Cabinet File Information:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    FName->setObjectName(QStringLiteral("Edit1"));
    FName->setEnabled(false);
    FMemo->setObjectName(QStringLiteral("Memo1"));
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The lister lines its columns up with spaces.
    FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = FMemo->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    FMemo->setPalette(palette);
    FOk->setObjectName(QStringLiteral("Button1"));
    FOk->setDefault(true);
    FTimer->setObjectName(QStringLiteral("Timer1"));
    FTimer->setInterval(1);
    FTimer->setSingleShot(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(FName);
    layout->addWidget(FMemo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOk);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // 329 x 305 at the standard font; larger fonts get the room they need.
    const QSize needed = layout->sizeHint();
    setFixedSize(std::max(329, needed.width()), std::max(305, needed.height()));

    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FTimer, &QTimer::timeout, this, &CabinetListingDialog::makeListing);
}

void CabinetListingDialog::showEvent(QShowEvent *event)
{
    widgets::CentredDialog::showEvent(event);
    if (event->spontaneous())
        return;
    FName->setText(FCabinet);
    FTimer->start();
}

void CabinetListingDialog::makeListing()
{
    FTimer->stop();
    try {
        const std::string name = QFile::encodeName(FCabinet).toStdString();
        platform::ChildProcess lister;
        // A lister that cannot be started leaves the last listing to be shown.
        if (utilities::startListing(lister, FCabarc, name)) {
            // Nothing else may happen meanwhile: the user's input waits.
            widgets::waitPainting([&lister] { return lister.finished(); }, std::chrono::milliseconds(20),
                                  lister.endNotifier());
            lister.wait();
        }
        QStringList lines;
        for (const std::string &line : utilities::readListing())
            lines.append(QString::fromLocal8Bit(line));
        FMemo->setPlainText(lines.join(QLatin1Char('\n')));
    } catch (const std::exception &) {
        FMemo->clear();
        FMessages.plain(QString::fromLatin1(utilities::kListingError), this);
    }
}

CabinetInfoDialog::CabinetInfoDialog(widgets::Messages &messages, widgets::DesktopServices &services,
                                     std::string cabarc, QWidget *parent)
    : widgets::CentredDialog(parent, widgets::TitleBarButtons::None), chooseCabinet(&CabinetInfoDialog::pickCabinet),
      FMessages(messages), FServices(services), FCabarc(std::move(cabarc)), FName(new QLineEdit(this)),
      FBrowse(widgets::makeBrowseButton(FName,
                                        {QStringLiteral("SpeedButton1"), style()->standardIcon(QStyle::SP_DirOpenIcon),
                                         QStringLiteral("Choose the cab file")})),
      FView(new QPushButton(QStringLiteral("&View"), this)), FCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Cabinet Information"));
    setModal(true);

    auto *label = new QLabel(QStringLiteral("Cab File Name:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setBuddy(FName);
    FName->setObjectName(QStringLiteral("Edit1"));
    FView->setObjectName(QStringLiteral("Button1"));
    FView->setEnabled(false);
    FCancel->setObjectName(QStringLiteral("Button2"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(4);
    layout->addLayout(widgets::makeBrowseRow(FName, FBrowse, label));
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FView);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons);
    // 278 x 82 at the standard font; larger fonts get the room they need.
    const QSize needed = layout->sizeHint();
    setFixedSize(std::max(278, needed.width()), std::max(82, needed.height()));

    // View stays enabled once the name has changed, even when emptied again.
    connect(FName, &QLineEdit::textChanged, this, [this] { FView->setEnabled(true); });
    connect(FBrowse, &QToolButton::clicked, this, &CabinetInfoDialog::browse);
    connect(FView, &QPushButton::clicked, this, &CabinetInfoDialog::view);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CabinetInfoDialog::pickCabinet(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Cab File"), QDir::currentPath(), QStringLiteral("Cab Files (*.cab)"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("cab"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString chosen = dialog.selectedFiles().constFirst();
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return chosen;
}

void CabinetInfoDialog::browse()
{
    const QString chosen = chooseCabinet ? chooseCabinet(this) : QString();
    if (!chosen.isEmpty())
        FName->setText(QLatin1Char('"') + QDir::toNativeSeparators(chosen) + QLatin1Char('"'));
}

void CabinetInfoDialog::view()
{
    hide();
    CabinetListingDialog listing(FMessages, FName->text(), FCabarc, parentWidget());
    done(FServices.execDialog(listing));
}

} // namespace sarnith::toolwindows
