/*
 * Runs a program in a forked child, with its stdout and stderr sent into one pipe and its stdin
 * from /dev/null, and collects what it writes until it has ended or a deadline passes. The parent
 * waits with poll on two descriptors at once: the pipe's read end for output, and a pidfd that
 * becomes readable when the child ends. A ChildGuard owns the child's ID from the moment fork
 * succeeds, so every return path kills it if needed and reaps it, and noteStatus turns the wait
 * status into the result's exit code or signal.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Closes a file descriptor when it goes out of scope. */
struct Descriptor
{
    int fd = -1;
    ~Descriptor() { if (fd >= 0) ::close (fd); }
};

// A normal exit sets exitCode and a death by signal sets signal; the other keeps its default (-1
// or 0).
void noteStatus (ChildProcessResult& result, int status)
{
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);
}
} // namespace

ChildGuard::~ChildGuard()
{
    // A pid of zero means reap() already collected the child, so nothing is left to kill.
    if (pid > 0)
        killAndReap();
}

int ChildGuard::killAndReap() noexcept
{
    ::kill (pid, SIGKILL);
    return reap();
}

int ChildGuard::reap() noexcept
{
    int status = 0;

    // A signal arriving while waiting interrupts waitpid, so it is retried; any other error ends
    // the wait.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

    pid = 0;
    return status;
}

juce::String ChildProcessResult::describe() const
{
    juce::String how;

    if (! started)
        how = "could not be started";
    else if (timedOut)
        how = "ran past its time limit and was killed";
    else if (signal != 0)
        how = "was ended by signal " + juce::String (signal);
    else
        how = "exited with status " + juce::String (exitCode);

    return "the child process " + how + "; its output:\n" + output;
}

ChildProcessResult runChildProcess (const juce::StringArray& command, int timeoutMs)
{
    ChildProcessResult result;

    if (command.isEmpty())
        return result;

    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    std::vector<std::string> arguments;
    for (const auto& a : command)
        arguments.push_back (a.toStdString());

    // The pointers point into the strings of arguments, which must stay alive until execvp; execvp
    // needs the final nullptr.
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    int pipeEnds[2];
    // O_CLOEXEC keeps these ends out of whatever the child executes; the copies dup2 makes on
    // stdout and stderr do not carry the flag, so they stay open.
    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return result;

    Descriptor readEnd { pipeEnds[0] };
    Descriptor writeEnd { pipeEnds[1] };
    const auto parent = getpid();

    const auto pid = fork();

    if (pid < 0)
        return result;

    if (pid == 0)
    {
        // The child: dies with the test program; output into the pipe; no input.
        prctl (PR_SET_PDEATHSIG, SIGKILL);

        // If the test program died between fork and prctl, the death signal is never sent; the
        // child then has another parent and leaves at once.
        if (getppid() != parent)
            _exit (127);

        const auto nothing = open ("/dev/null", O_RDONLY);
        dup2 (nothing, STDIN_FILENO);
        dup2 (pipeEnds[1], STDOUT_FILENO);
        dup2 (pipeEnds[1], STDERR_FILENO);
        execvp (argv[0], argv.data());
        // Reached only when execvp fails; the test for a missing program expects this 127.
        _exit (127);
    }

    ChildGuard child (pid);
    result.started = true;
    ::close (writeEnd.fd);
    writeEnd.fd = -1;

    // Readable once the child has ended, which lets poll wait for the output and the exit
    // together.
    Descriptor exited { (int) syscall (SYS_pidfd_open, pid, 0) };
    if (exited.fd < 0)
    {
        noteStatus (result, child.killAndReap());
        result.output = "pidfd_open failed";
        return result;
    }

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    bool outputOpen = true, running = true;
    std::string output;

    // Until the child has ended and its output is read to the end, or the time is up.
    while (outputOpen || running)
    {
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();

        if (remaining <= 0)
        {
            result.timedOut = true;
            break;
        }

        // A negative fd makes poll skip that entry, so a pipe already at end of file or a child
        // already ended is not reported again.
        pollfd fds[2] = { { readEnd.fd, POLLIN, 0 }, { exited.fd, POLLIN, 0 } };
        fds[0].fd = outputOpen ? readEnd.fd : -1;
        fds[1].fd = running ? exited.fd : -1;

        // The +1 keeps a fraction of a millisecond from being cut to a zero timeout: 0.4 ms left
        // gives 1, not a busy loop.
        if (poll (fds, 2, (int) remaining + 1) < 0)
        {
            if (errno == EINTR)
                continue;

            break;
        }

        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            char buffer[4096];
            const auto n = ::read (readEnd.fd, buffer, sizeof (buffer));

            if (n > 0)
                output.append (buffer, (size_t) n);
            else if (n == 0 || errno != EINTR)
                outputOpen = false;
        }

        // The child has ended, but its output may still be in the pipe, so the loop goes on until
        // the pipe reports end of file.
        if ((fds[1].revents & POLLIN) != 0)
            running = false;
    }

    result.output = juce::String::fromUTF8 (output.data(), (int) output.size());

    // Still running means a timeout or a poll error broke the loop; only a child seen to end is
    // just reaped.
    if (result.timedOut || running)
        noteStatus (result, child.killAndReap());
    else
        noteStatus (result, child.reap());

    return result;
}
