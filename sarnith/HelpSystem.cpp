/*
 * Shows bundled help pages in a single window that is built at the first request and reused
 * afterwards. Each request ends in show, which picks the window's parent, loads the page and
 * brings the window to the front. While a modal dialog is open the help window is its child; when
 * that dialog hides, eventFilter hands the window back to the owner through adopt.
 */
#include "sarnith/HelpSystem.h"

#include "widgets/CentredDialog.h"
#include "widgets/ScreenFit.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace sarnith {

HelpSystem::HelpSystem(QWidget *owner) : QObject(owner), FOwner(owner) {}

HelpSystem::~HelpSystem()
{
    // The window may be a child of a dialog rather than of the owner, so it is deleted explicitly.
    // The pointer is null if it was never built or has already gone.
    delete FWindow.data();
}

QUrl HelpSystem::contentsUrl()
{
    return QUrl(QStringLiteral("qrc:/help/index.html"));
}

QUrl HelpSystem::topicUrl(int context)
{
    // QFile wants the ":/" form and QUrl the "qrc:/" form of the same resource: 1001 is looked up
    // as ":/help/1001.html" and returned as "qrc:/help/1001.html".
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

bool HelpSystem::eventFilter(QObject *watched, QEvent *event)
{
    // The dialog that lent the help window its place is going away: the
    // window stays, handed back to the main window.
    if (event->type() == QEvent::Hide && !event->spontaneous() && FWindow && watched != FOwner
        && watched == FWindow->parentWidget()) {
        watched->removeEventFilter(this);
        adopt(FOwner);
    }
    return QObject::eventFilter(watched, event);
}

void HelpSystem::adopt(QWidget *owner)
{
    if (QWidget *previous = FWindow->parentWidget(); previous && previous != FOwner)
        previous->removeEventFilter(this);
    // setParent hides the window and may move it, so its place and visibility are read first and
    // put back afterwards.
    const QRect geometry = FWindow->geometry();
    const bool visible = FWindow->isVisible();
    FWindow->setParent(owner, Qt::Window);
    FWindow->setGeometry(geometry);
    if (owner != FOwner)
        owner->installEventFilter(this);
    if (visible)
        FWindow->show();
}

void HelpSystem::show(const QUrl &page)
{
    if (!FWindow) {
        auto *window = new QWidget(FOwner, Qt::Window);
        window->setObjectName(QStringLiteral("HelpWindow"));
        window->setWindowTitle(QStringLiteral("Sarnith Help"));
        // Closing only hides the window, so the next request finds the same browser, history and
        // position.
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
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, window, &QWidget::close);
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
        widgets::fitOnScreen(*window);
        widgets::centreOnScreen(*window);
        FWindow = window;
    }
    // Help asked for from a modal dialog must stay usable while that dialog
    // is open: until it closes, the help window belongs to the dialog.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = FOwner;
    if (FWindow->parentWidget() != owner)
        adopt(owner);
    FBrowser->setSource(page);
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

} // namespace sarnith
