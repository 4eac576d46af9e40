#include "platform/Signals.h"

#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <unistd.h>

namespace sarnith::platform {

void endBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void failWritesPastFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

struct InterruptWatch::Masks {
    sigset_t signals;
    sigset_t oldMask;
};

InterruptWatch::InterruptWatch() : FMasks(std::make_unique<Masks>())
{
    sigemptyset(&FMasks->signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&FMasks->signals, signal);
    pthread_sigmask(SIG_BLOCK, &FMasks->signals, &FMasks->oldMask);
    FWaiter = std::thread([this] {
        int signal = 0;
        while (sigwait(&FMasks->signals, &signal) != 0) {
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
    pthread_sigmask(SIG_SETMASK, &FMasks->oldMask, nullptr);
}

void InterruptWatch::endAsInterrupted()
{
    endBySignal(FSignal.load());
}

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::atomic<int> gEnding{0};
int gEndingPipe[2] = {-1, -1};
struct sigaction gEndingOld[std::size(kEndingSignals)];
struct sigaction gPipeOld;

extern "C" void noteEnding(int signal)
{
    if (gEnding.load() != 0) {
        // The second one: no more waiting for the loop.
        std::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    gEnding.store(signal);
    const char byte = 1;
    const ssize_t written = ::write(gEndingPipe[1], &byte, 1);
    (void)written; // the pipe is empty: the first byte always fits
}

} // namespace

EndingSignals::EndingSignals()
{
    gEnding.store(0);
    if (::pipe2(gEndingPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gEndingPipe[0] = gEndingPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = noteEnding;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        ::sigaction(kEndingSignals[i], gEndingPipe[1] >= 0 ? &action : nullptr, &gEndingOld[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &gPipeOld);
}

EndingSignals::~EndingSignals()
{
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        ::sigaction(kEndingSignals[i], &gEndingOld[i], nullptr);
    ::sigaction(SIGPIPE, &gPipeOld, nullptr);
    for (int &fd : gEndingPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int EndingSignals::descriptor() const
{
    return gEndingPipe[0];
}

int EndingSignals::signal() const
{
    return gEnding.load();
}

void EndingSignals::endAsSignalled() const
{
    const int signal = gEnding.load();
    if (signal == 0)
        ::_exit(1);
    endBySignal(signal);
}

} // namespace sarnith::platform
