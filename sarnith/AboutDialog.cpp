#include "sarnith/AboutDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sarnith {

AboutDialog::AboutDialog(QWidget *parent) : CentredDialog(parent, widgets::TitleBarButtons::Close)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About Sarnith Pro"));

    // The lowered panel on the left with the coloured panel and the picture.
    auto *outer = new QFrame(this);
    outer->setObjectName(QStringLiteral("Panel1"));
    outer->setFrameShape(QFrame::Panel);
    outer->setFrameShadow(QFrame::Sunken);
    outer->setLineWidth(2);
    auto *inner = new QFrame(outer);
    inner->setObjectName(QStringLiteral("Panel2"));
    inner->setAutoFillBackground(true);
    QPalette colours = inner->palette();
    colours.setColor(QPalette::Window, QColor(128, 64, 0));
    inner->setPalette(colours);
    auto *picture = new QLabel(inner);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QIcon(QStringLiteral(":/icons/sarnith.svg")).pixmap(QSize(96, 96)));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(8, 12, 8, 8);
    innerLayout->addWidget(picture);
    innerLayout->addStretch(1);
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(2, 2, 2, 2);
    outerLayout->addWidget(inner);

    auto *title = new QLabel(QStringLiteral("Sarnith Professional (6.2)"), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);

    auto *about = new QLabel(QStringLiteral("Packs your files into Microsoft Cabinet archives and turns them "
                                            "into pass-phrase-protected setup packages."),
                             this);
    about->setObjectName(QStringLiteral("Label2"));
    about->setWordWrap(true);
    auto *copyright = new QLabel(QStringLiteral("Copyright \u00a9 Vantrel Corp."), this);
    copyright->setObjectName(QStringLiteral("Label3"));
    copyright->setWordWrap(true);

    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *right = new QVBoxLayout;
    right->setSpacing(10);
    right->addWidget(title);
    right->addWidget(about);
    right->addWidget(copyright);
    right->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 10, 10);
    layout->setSpacing(12);
    outer->setFixedWidth(std::max(112, picture->sizeHint().width() + 16));
    layout->addWidget(outer);
    layout->addLayout(right, 1);

    // 338 x 267 at the standard font; larger fonts get the room they need.
    const int width = std::max(338, layout->minimumSize().width());
    const int height = layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
    setFixedSize(width, std::max(267, height));
}

} // namespace sarnith
