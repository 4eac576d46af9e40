#include "sarnith/NewCabinetDialog.h"

#include "widgets/BrowseButton.h"
#include "widgets/Messages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace sarnith {

NewCabinetDialog::NewCabinetDialog(widgets::Messages &messages, DirectoryChooser chooseDirectory, bool selfExtracting,
                                   const cabinet::Compression &compression, bool forWindows, QWidget *parent)
    : CentredDialog(parent, widgets::TitleBarButtons::None), FMessages(messages),
      FChooseDirectory(std::move(chooseDirectory)), FName(new QLineEdit(this)), FDirectory(new QLineEdit(this)),
      FBrowse(widgets::makeBrowseButton(FDirectory,
                                        {QStringLiteral("SpeedButton1"), QIcon(QStringLiteral(":/icons/browse.svg")),
                                         QStringLiteral("Browse for the output directory")})),
      FSelfExtracting(new QCheckBox(QStringLiteral("Make Self Extracting"), this)),
      FForWindows(new QCheckBox(QStringLiteral("For &Windows"), this)), FCompression(new QComboBox(this)),
      FOk(new QPushButton(QStringLiteral("&OK"), this)), FExit(new QPushButton(QStringLiteral("&Exit"), this))
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("New Cabinet File"));
    setModal(true);

    auto *nameLabel = new QLabel(QStringLiteral("Enter Cabinet Name (No Extension Required):"), this);
    nameLabel->setObjectName(QStringLiteral("Label1"));
    nameLabel->setBuddy(FName);
    auto *directoryLabel = new QLabel(QStringLiteral("Output Directory:"), this);
    directoryLabel->setObjectName(QStringLiteral("Label2"));
    directoryLabel->setBuddy(FDirectory);
    FName->setObjectName(QStringLiteral("Edit1"));
    FDirectory->setObjectName(QStringLiteral("Edit2"));
    FSelfExtracting->setObjectName(QStringLiteral("CheckBox1"));
    FSelfExtracting->setChecked(selfExtracting);
    FCompression->setObjectName(QStringLiteral("ComboBox1"));
    FCompression->addItem(QStringLiteral("MSZIP"), QStringLiteral("mszip"));
    for (int bits = 15; bits <= 21; ++bits) {
        const int kib = 1 << (bits - 10);
        const QString window =
            kib >= 1024 ? QStringLiteral("%1 MiB").arg(kib / 1024) : QStringLiteral("%1 KiB").arg(kib);
        FCompression->addItem(QStringLiteral("LZX %1").arg(window), QStringLiteral("lzx:%1").arg(bits));
    }
    FCompression->setAccessibleName(QStringLiteral("Compression"));
    FCompression->setToolTip(QStringLiteral("Compression: LZX makes smaller cabinets than MSZIP, more slowly; "
                                            "a larger window finds more"));
    FCompression->setCurrentIndex(std::max(0, FCompression->findData(QString::fromStdString(compression.text()))));
    FForWindows->setObjectName(QStringLiteral("WindowsTarget"));
    FForWindows->setToolTip(QStringLiteral("Make the self-extracting program for Windows instead of Linux"));
    FForWindows->setChecked(forWindows);
    FForWindows->setEnabled(selfExtracting);
    FOk->setObjectName(QStringLiteral("Button1"));
    FExit->setObjectName(QStringLiteral("Button2"));
    FOk->setDefault(true);
    FOk->setAutoDefault(true);
    FExit->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(2);
    layout->addWidget(nameLabel);
    layout->addWidget(FName);
    layout->addSpacing(6);
    layout->addWidget(directoryLabel);
    layout->addLayout(widgets::makeBrowseRow(FDirectory, FBrowse));
    layout->addSpacing(4);
    // The compression sits beside the other setting of the cabinet; the
    // system the program is for sits under the box it belongs to.
    auto *settingsRow = new QHBoxLayout;
    settingsRow->addWidget(FSelfExtracting);
    settingsRow->addStretch(1);
    settingsRow->addWidget(FCompression);
    layout->addLayout(settingsRow);
    auto *targetRow = new QHBoxLayout;
    targetRow->addSpacing(20);
    targetRow->addWidget(FForWindows);
    targetRow->addStretch(1);
    layout->addLayout(targetRow);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOk);
    buttons->addWidget(FExit);
    layout->addLayout(buttons);

    // 328 x 177 at the standard font; larger fonts get the room they need.
    const QSize needed = layout->sizeHint();
    setFixedSize(std::max(328, needed.width()), std::max(177, needed.height()));

    connect(FOk, &QPushButton::clicked, this, &NewCabinetDialog::okClicked);
    connect(FExit, &QPushButton::clicked, this, [this] {
        FExitChosen = true;
        done(QDialog::Rejected);
    });
    connect(FBrowse, &QToolButton::clicked, this, &NewCabinetDialog::browseClicked);
    connect(FSelfExtracting, &QCheckBox::toggled, FForWindows, &QCheckBox::setEnabled);
}

QString NewCabinetDialog::packageName() const
{
    return FName->text();
}

QString NewCabinetDialog::outputDirectory() const
{
    return FDirectory->text();
}

bool NewCabinetDialog::selfExtracting() const
{
    return FSelfExtracting->isChecked();
}

cabinet::Compression NewCabinetDialog::compression() const
{
    return cabinet::Compression::parse(FCompression->currentData().toString().toStdString())
        .value_or(cabinet::Compression{});
}

bool NewCabinetDialog::forWindows() const
{
    return FForWindows->isChecked();
}

void NewCabinetDialog::okClicked()
{
    if (FName->text().isEmpty() || FDirectory->text().isEmpty()) {
        FMessages.information(QStringLiteral("You must fill in all fields before you can continue"), this);
        return;
    }
    accept();
}

void NewCabinetDialog::browseClicked()
{
    const QString directory = FChooseDirectory ? FChooseDirectory(this) : QString();
    if (!directory.isEmpty())
        FDirectory->setText(directory);
}

void NewCabinetDialog::closeEvent(QCloseEvent *event)
{
    // No close box: the window manager's close does nothing either.
    if (result() == QDialog::Accepted || FExitChosen)
        event->accept();
    else
        event->ignore();
}

QString NewCabinetDialog::browseForDirectory(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Output Directory"), QString(),
                                             QFileDialog::ShowDirsOnly);
}

} // namespace sarnith
