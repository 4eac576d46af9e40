#include "widgets/ContextHelp.h"

#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWhatsThis>
#include <QWidget>

namespace sarnith::widgets {

namespace {

const char kHelpContext[] = "helpContext";

} // namespace

ContextHelp::ContextHelp(QWidget *window, Viewer show) : QObject(window), FShow(std::move(show))
{
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), window);
    connect(help, &QShortcut::activated, this, [this, window] {
        if (const int context = contextOf(window->focusWidget()))
            FShow(context);
    });
    auto *whatsThis = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), window);
    connect(whatsThis, &QShortcut::activated, this, [] { QWhatsThis::enterWhatsThisMode(); });
}

void ContextHelp::add(QWidget *control, int context)
{
    control->setProperty(kHelpContext, context);
    control->setWhatsThis(QStringLiteral("Help topic %1").arg(context));
    control->installEventFilter(this);
}

int ContextHelp::contextOf(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (const int context = widget->property(kHelpContext).toInt())
            return context;
        if (widget->isWindow())
            break;
    }
    return 0;
}

bool ContextHelp::eventFilter(QObject *watched, QEvent *event)
{
    // In context help mode the click opens the page instead of showing the
    // text; a click on a child without a page of its own reaches its
    // container here.
    if (event->type() == QEvent::WhatsThis) {
        if (const int context = contextOf(qobject_cast<QWidget *>(watched))) {
            FShow(context);
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sarnith::widgets
