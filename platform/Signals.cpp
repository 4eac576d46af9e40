#include "platform/Signals.h"

#include <pthread.h>
#include <unistd.h>

namespace sarnith::platform {

void failWritesPastFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

InterruptWatch::InterruptWatch()
{
    sigemptyset(&FSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&FSignals, signal);
    pthread_sigmask(SIG_BLOCK, &FSignals, &FOldMask);
    FWaiter = std::thread([this] {
        int signal = 0;
        while (sigwait(&FSignals, &signal) != 0) {
        }
        if (!FStopping.load())
            FSignal.store(signal);
    });
}

InterruptWatch::~InterruptWatch()
{
    FStopping.store(true);
    // The waiter takes this signal as the word to stop, unless a real one came first.
    if (FSignal.load() == 0)
        pthread_kill(FWaiter.native_handle(), SIGTERM);
    FWaiter.join();
    pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
}

void InterruptWatch::endAsInterrupted()
{
    const int signal = FSignal.load();
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

} // namespace sarnith::platform
