#include "sarnith/HelpSystem.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace sarnith {

HelpSystem::HelpSystem(QWidget *owner) : QObject(owner), FOwner(owner) {}

HelpSystem::~HelpSystem()
{
    delete FWindow.data();
}

QUrl HelpSystem::contentsUrl()
{
    return QUrl(QStringLiteral("qrc:/help/index.html"));
}

QUrl HelpSystem::topicUrl(int context)
{
    const QString name = QStringLiteral(":/help/%1.html").arg(context);
    if (!QFile::exists(name))
        return contentsUrl();
    return QUrl(QStringLiteral("qrc") + name);
}

void HelpSystem::showContents()
{
    show(contentsUrl());
}

void HelpSystem::showTopic(int context)
{
    show(topicUrl(context));
}

QWidget *HelpSystem::window() const
{
    return FWindow.data();
}

QUrl HelpSystem::currentPage() const
{
    return FBrowser && FWindow ? FBrowser->source() : QUrl();
}

void HelpSystem::close()
{
    if (FWindow)
        FWindow->close();
}

void HelpSystem::show(const QUrl &page)
{
    // Help asked for from a modal dialog must stay usable while that dialog
    // is open: the help window then belongs to the dialog.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = FOwner;
    if (FWindow && FWindow->parentWidget() != owner) {
        delete FWindow.data();
    }
    if (!FWindow) {
        // A window of its own, owned by the main window so that it goes with it.
        auto *window = new QWidget(owner, Qt::Window);
        window->setObjectName(QStringLiteral("HelpWindow"));
        window->setWindowTitle(QStringLiteral("Sarnith Help"));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        FBrowser = new QTextBrowser(window);
        FBrowser->setObjectName(QStringLiteral("HelpBrowser"));
        FBrowser->setOpenExternalLinks(false);
        auto *contents = new QPushButton(QStringLiteral("&Contents"), window);
        auto *back = new QPushButton(QStringLiteral("&Back"), window);
        auto *close = new QPushButton(QStringLiteral("Clos&e"), window);
        back->setEnabled(false);
        connect(contents, &QPushButton::clicked, this, &HelpSystem::showContents);
        connect(back, &QPushButton::clicked, FBrowser, &QTextBrowser::backward);
        connect(FBrowser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
        connect(close, &QPushButton::clicked, window, &QWidget::close);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(contents);
        buttons->addWidget(back);
        buttons->addStretch(1);
        buttons->addWidget(close);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->addLayout(buttons);
        layout->addWidget(FBrowser, 1);
        window->resize(520, 460);
        FWindow = window;
    }
    FBrowser->setSource(page);
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

} // namespace sarnith
