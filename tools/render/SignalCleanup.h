#pragma once

#include <csignal>

/** Removes the renderer's unfinished files when a signal ends the program: every catchable
    signal whose default action ends it (interrupt, termination, hang-up, quit, a closed pipe, the
    alarms, the user and real-time signals, a CPU time limit, a crash or an abort) first unlinks
    the files registered here, then ends the program with that same signal. A signal that is
    ignored or handled by someone else when the program starts (nohup, a background job, a
    sanitizer, a profiler) is left as it is.

    The files are created and registered on the main thread, each inside a Hold, so that no
    signal falls between the two: a signal sent to the process is handled on the main thread,
    after the Hold. The handler only reads the registered names and calls async-signal-safe
    functions.
*/
struct SignalCleanup
{
    /** Installs the handlers; call once at the start of the program, on its main thread. */
    static void install();

    /** Holds back the handled signals on the main thread while it lives: create a file and
        register it inside one. */
    class Hold
    {
    public:
        Hold() noexcept;
        ~Hold();

        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;

    private:
        sigset_t previous {};
    };

    /** Registers a file to remove; answers its slot, or -1 when none is free (or the path is too
        long to keep). Main thread. */
    static int add (const char* path) noexcept;

    /** Forgets a slot's file; call only once the file is gone (removed or renamed), so that a
        signal in between finds its name and removes nothing. Main thread. */
    static void remove (int slot) noexcept;

    /** Removes every registered file; async-signal-safe, for whatever ends the program at once
        (the signal handler, or a thread that runs out of memory). Any thread. */
    static void removeFiles() noexcept;
};
