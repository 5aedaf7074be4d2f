#include "SignalCleanup.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

namespace
{
// The files a signal must remove. A slot's name is copied in before the slot is marked in use,
// and the mark goes only once the file is gone; the handler reads marked slots only.
constexpr int numSlots = 4;
char slotPaths[numSlots][PATH_MAX];
std::atomic<bool> slotInUse[numSlots] {};
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler reads these flags");

sigset_t handledSignals;
pthread_t mainThread;

/** The signals that a thread's own error raises (a fault, abort): they end the program from that
    thread, whatever the handler does. */
bool isProgramError (int signalNumber)
{
    for (const auto s : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT })
        if (s == signalNumber)
            return true;

    return false;
}

extern "C" void removeFilesAndEnd (int signalNumber, siginfo_t* info, void*)
{
    // A signal sent to the process may land on any thread: it is passed on to the main thread,
    // which takes it only outside a Hold, never between creating a file and registering it. A
    // thread's own fault or abort (or a signal it sent itself) is handled where it happens.
    const auto sentToThisThread = info->si_code == SI_TKILL || (isProgramError (signalNumber) && info->si_code > 0);

    if (! sentToThisThread && ! pthread_equal (pthread_self(), mainThread))
    {
        pthread_kill (mainThread, signalNumber);
        return;
    }

    SignalCleanup::removeFiles();

    // Then the signal's default action: the signal is blocked while the handler runs, so it
    // arrives as the handler returns (and ends the program with the same signal as before).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset (&byDefault.sa_mask);
    ::sigaction (signalNumber, &byDefault, nullptr);
    ::raise (signalNumber);
}
} // namespace

void SignalCleanup::install()
{
    mainThread = pthread_self();
    sigemptyset (&handledSignals);

    // Every catchable signal whose default action ends the program, except SIGXFSZ (below).
    for (const auto s : { SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                          SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
                          SIGPWR, SIGSYS })
        sigaddset (&handledSignals, s);

    for (auto s = SIGRTMIN; s <= SIGRTMAX; ++s)
        sigaddset (&handledSignals, s);

    // Only where the default action holds: a signal ignored from the start (nohup, a background
    // job) stays ignored, and a handler installed before (a sanitizer's, a profiler's) stays.
    for (int s = 1; s < NSIG; ++s)
    {
        struct sigaction current {};

        if (sigismember (&handledSignals, s) == 1
            && (::sigaction (s, nullptr, &current) != 0 || current.sa_handler != SIG_DFL))
            sigdelset (&handledSignals, s);
    }

    struct sigaction action {};
    action.sa_sigaction = removeFilesAndEnd;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = handledSignals;   // no second signal interrupts the first one's removal

    for (int s = 1; s < NSIG; ++s)
        if (sigismember (&handledSignals, s) == 1)
            ::sigaction (s, &action, nullptr);

    // A file size limit makes writes fail (and is reported, the file removed) instead of ending
    // the program.
    std::signal (SIGXFSZ, SIG_IGN);
}

SignalCleanup::Hold::Hold() noexcept
{
    pthread_sigmask (SIG_BLOCK, &handledSignals, &previous);
}

SignalCleanup::Hold::~Hold()
{
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}

int SignalCleanup::add (const char* path) noexcept
{
    const auto length = std::strlen (path);

    if (length >= PATH_MAX)
        return -1;

    for (int i = 0; i < numSlots; ++i)
    {
        if (! slotInUse[i].load())
        {
            std::memcpy (slotPaths[i], path, length + 1);
            slotInUse[i].store (true);
            return i;
        }
    }

    return -1;
}

void SignalCleanup::removeFiles() noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (slotInUse[i].load())
            ::unlink (slotPaths[i]);
}

void SignalCleanup::remove (int slot) noexcept
{
    if (slot >= 0 && slot < numSlots)
        slotInUse[slot].store (false);
}
