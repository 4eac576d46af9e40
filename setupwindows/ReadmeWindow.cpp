#include "setupwindows/ReadmeWindow.h"

#include "package/Readme.h"
#include "setup/SetupTexts.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QVBoxLayout>

namespace sarnith::setup {

ReadmeWindow::ReadmeWindow(const QString &readmeText, QWidget *titleWindow)
    : SetupDialog(titleWindow, "Form2"), FMemo(new QPlainTextEdit(readmeText, this)),
      FNext(new QPushButton(kNext, this)), FExit(new QPushButton(kExit, this))
{
    FMemo->setObjectName("Memo1");
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette silver = FMemo->palette();
    silver.setColor(QPalette::Base, QColor(192, 192, 192));
    FMemo->setPalette(silver);

    auto *column = new QVBoxLayout(this);
    column->addLayout(header(style()->standardPixmap(QStyle::SP_MessageBoxInformation), {kReadmeLine1, kReadmeLine2}));
    column->addWidget(FMemo, 1);
    column->addLayout(buttonRow(FNext, FExit));
    fixClientSize(QSize(319, 345));

    connect(FNext, &QPushButton::clicked, this, &ReadmeWindow::nextClicked);
    connect(FExit, &QPushButton::clicked, this, &ReadmeWindow::exitClicked);
}

QString loadReadme(const QString &packageDirectory, const QString &name)
{
    const std::optional<std::string> read = package::readReadme(packageDirectory.toStdString(), name.toStdString());
    if (!read)
        return kNoReadme;
    const QByteArray bytes = QByteArray::fromStdString(*read);
    // UTF-8 when it reads as UTF-8, otherwise a one-byte code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace sarnith::setup
