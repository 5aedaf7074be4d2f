#pragma once

#include "RendererTestSupport.h"

#include <csignal>
#include <sys/prctl.h>

// Runs the renderer with arguments that are bytes, not text (names that are not UTF-8, which a
// juce::String cannot hold), and with a step taken in the child before the renderer starts (a
// memory limit, another user, a umask). Its output is kept as bytes too.

struct RawRun
{
    int exitCode = -1;     // its exit status, or -1 when it ended by a signal or ran too long
    int signal = 0;
    std::string output;    // standard output and standard error together
};

/** A renderer started by startRaw: its process ID and the read end of its output. */
struct RawChild
{
    pid_t pid = -1;
    int output = -1;
};

/** Starts the renderer; inChild runs in the new process before it becomes the renderer (only
    system calls there: setrlimit, setuid, umask, chdir). A child whose step fails exits with 126. */
inline RawChild startRaw (const std::vector<std::string>& arguments, const std::function<bool()>& inChild = {})
{
    std::vector<std::string> strings { TARROCK_RENDER_PATH };
    strings.insert (strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;

    for (auto& s : strings)
        argv.push_back (s.data());

    argv.push_back (nullptr);

    int pipeEnds[2];

    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return {};

    const auto parent = ::getpid();
    const auto pid = ::fork();

    if (pid == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);   // never outlives the test program

        if (::getppid() != parent)
            ::_exit (126);

        ::dup2 (pipeEnds[1], 1);
        ::dup2 (pipeEnds[1], 2);
        const auto devNull = ::open ("/dev/null", O_RDONLY);
        ::dup2 (devNull, 0);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

        for (int s = 1; s < NSIG; ++s)
            ::signal (s, SIG_DFL);

        if (inChild && ! inChild())
            ::_exit (126);

        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    ::close (pipeEnds[1]);

    if (pid < 0)
    {
        ::close (pipeEnds[0]);
        return {};
    }

    return { pid, pipeEnds[0] };
}

/** Collects a started renderer's output until it ends (at most childProcessTimeLimitMs, then it
    is killed) and how it ended. */
inline RawRun finishRaw (RawChild child)
{
    RawRun run;

    if (child.pid < 0)
        return run;

    ChildGuard guard (child.pid);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + childProcessTimeLimitMs;
    char buffer[4096];

    for (;;)
    {
        pollfd readable { child.output, POLLIN, 0 };
        const auto left = (int) (deadline - juce::Time::getMillisecondCounterHiRes());

        if (left <= 0 || ::poll (&readable, 1, left) <= 0)
        {
            ::close (child.output);
            guard.killAndReap();
            return run;
        }

        const auto got = ::read (child.output, buffer, sizeof (buffer));

        if (got <= 0)
            break;

        run.output.append (buffer, (size_t) got);
    }

    ::close (child.output);
    const auto status = guard.reap();

    if (WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        run.signal = WTERMSIG (status);

    return run;
}

inline RawRun renderRaw (const std::vector<std::string>& arguments, const std::function<bool()>& inChild = {})
{
    return finishRaw (startRaw (arguments, inChild));
}

/** The output's lines. */
inline std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;

    for (const auto c : text)
    {
        if (c == '\n')
        {
            lines.push_back (line);
            line.clear();
        }
        else
        {
            line += c;
        }
    }

    if (! line.empty())
        lines.push_back (line);

    return lines;
}
