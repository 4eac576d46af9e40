/*
 * Blocks its caller in a nested event loop until `ended` returns true, woken by either a
 * descriptor or a polling timer, never both.
 */
#include "widgets/PaintingWait.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace sarnith::widgets {

void waitPainting(const std::function<bool()> &ended, std::chrono::milliseconds interval, int endDescriptor)
{
    if (ended())
        return;
    // Declared before the timer and the notifier, so it is destroyed after them; the lambdas below
    // refer to these locals.
    QEventLoop loop;
    QTimer poll;
    std::unique_ptr<QSocketNotifier> notifier;
    if (endDescriptor >= 0) {
        notifier = std::make_unique<QSocketNotifier>(endDescriptor, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, [&] {
            // `ended` may close the descriptor: nothing watches it meanwhile.
            notifier->setEnabled(false);
            if (ended())
                loop.quit();
            else
                notifier->setEnabled(true);
        });
    } else {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (ended())
                loop.quit();
        });
        poll.start(interval);
    }
    // Held-back input is not lost: Qt delivers it when events are next processed without this
    // flag.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace sarnith::widgets
