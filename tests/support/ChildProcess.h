#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** Owns a started child process: kills and reaps it when it goes out of scope unless it was
    reaped, so that a test's early return or failed assertion never leaves it running. */
class ChildGuard
{
public:
    explicit ChildGuard (pid_t childToOwn) : pid (childToOwn) {}
    ~ChildGuard();

    /** Kills the child (if it still runs) and collects its wait status. */
    int killAndReap() noexcept;

    /** Waits for the child, which has ended or is about to, and collects its wait status. */
    int reap() noexcept;

    ChildGuard (const ChildGuard&) = delete;
    ChildGuard& operator= (const ChildGuard&) = delete;

private:
    pid_t pid = 0;
};

/** What a program run by runChildProcess did. */
struct ChildProcessResult
{
    bool started = false;    // false: it could not be started at all
    bool timedOut = false;   // true: it ran past the time limit and was killed
    int exitCode = -1;       // its exit status when it exited by itself, otherwise -1
    int signal = 0;          // the signal that ended it (SIGKILL after a timeout), otherwise 0
    juce::String output;     // everything it wrote to stdout and stderr

    /** Started, exited by itself within the time limit, with status 0. */
    bool succeeded() const noexcept { return started && ! timedOut && signal == 0 && exitCode == 0; }

    /** One line saying how it ended, followed by its output: for test failure messages. */
    juce::String describe() const;
};

/** The time limit for the tools the tests run (generators, the renderer): generous, because a
    sanitized build runs them several times slower, yet below CTest's limit for a whole test program. */
constexpr int childProcessTimeLimitMs = 10 * 60 * 1000;

/** Runs a program (command[0], found through PATH when it has no slash) as a child process with
    the given arguments, collects its stdout and stderr and waits for it to end, at most timeoutMs
    milliseconds. The child never outlives the call: it is killed and reaped on a timeout and on
    every other way out, and the kernel kills it if the test program itself dies first (a crash, a
    test runner's timeout). Called on the test's thread; stdin of the child is /dev/null. */
ChildProcessResult runChildProcess (const juce::StringArray& command, int timeoutMs);
