#pragma once

#include <exception>
#include <thread>
#include <utility>

namespace sarnith::platform {

// A small stand-in for the form library's thread base: a thread object whose
// run is its Execute. Thread objects are made through Create, so that the
// worker never starts before the whole object, derived parts included, is
// built. Unless created suspended, the worker then starts at once; otherwise
// Start starts it. A thread marked FreeOnTerminate frees its object when
// Execute returns; anyone else frees theirs, which waits for the run to end.
class TThread {
public:
    virtual ~TThread();
    TThread(const TThread &) = delete;
    TThread &operator=(const TThread &) = delete;

    template <class T, class... Args>
    static T *Create(Args &&...args)
    {
        T *thread = new T(std::forward<Args>(args)...);
        thread->AfterConstruction();
        return thread;
    }

    // Starts a thread created suspended; nothing for one already started.
    // A FreeOnTerminate thread may be gone by the time Start returns.
    void Start();
    bool Started() const { return FStarted; }

    // Read when the worker starts: a thread marked then frees itself.
    bool FreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }

    // Waits for the end of Execute; only for a thread that does not free itself.
    void WaitFor();
    // What escaped Execute, if anything; read after WaitFor.
    std::exception_ptr FatalException() const { return FFatalException; }

protected:
    explicit TThread(bool createSuspended) : FCreateSuspended(createSuspended) {}
    virtual void Execute() = 0;

private:
    void AfterConstruction();
    void Run(bool freeOnTerminate);

    std::thread FThread;
    std::exception_ptr FFatalException;
    bool FCreateSuspended;
    bool FFreeOnTerminate = false;
    bool FStarted = false;
};

} // namespace sarnith::platform
