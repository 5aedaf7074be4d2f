#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/MessageLoop.h"

#include <cerrno>
#include <csignal>

namespace
{
bool processExists (int pid)
{
    return ::kill (pid, 0) == 0 || errno != ESRCH;
}

struct Case
{
    const char* script;
    int exitCode;
    int signal;
    const char* output;
};

TEST (ChildProcess, ReportsHowTheChildEnded)
{
    const Case cases[] {
        { "echo out; echo err >&2", 0, 0, "out\nerr\n" },
        { "echo failing; exit 3", 3, 0, "failing\n" },
        { "kill -SEGV $$", -1, SIGSEGV, "" },          // a crash is not a success
        { "read line; echo \"[$line]\"", 0, 0, "[]\n" }, // no input to wait for
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        const auto run = runChildProcess ({ "/bin/sh", "-c", c.script }, childProcessTimeLimitMs);
        EXPECT_TRUE (run.started);
        EXPECT_FALSE (run.timedOut);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_EQ (run.signal, c.signal);
        EXPECT_EQ (run.output, c.output);
        EXPECT_EQ (run.succeeded(), c.exitCode == 0 && c.signal == 0);
    }

    const auto missing = runChildProcess ({ "/nonexistent/tarrock-tool" }, childProcessTimeLimitMs);
    EXPECT_FALSE (missing.succeeded());
    EXPECT_EQ (missing.exitCode, 127);
}

// A child that runs past the time limit is killed and reaped before the call returns.
TEST (ChildProcess, EndsAChildThatRunsPastItsTimeLimit)
{
    // The child says its process ID first: the limit grows until it has had the time to.
    ChildProcessResult run;

    for (int limitMs = 300; limitMs <= waitLimitMs && run.output.isEmpty(); limitMs *= 2)
        run = runChildProcess ({ "/bin/sh", "-c", "echo $$; exec sleep 600" }, limitMs);

    EXPECT_TRUE (run.timedOut);
    EXPECT_FALSE (run.succeeded());
    EXPECT_EQ (run.signal, SIGKILL);

    const auto pid = run.output.getIntValue();
    ASSERT_GT (pid, 0) << run.output;
    EXPECT_FALSE (processExists (pid)) << "the child " << pid << " outlived its run";
    EXPECT_TRUE (run.describe().contains ("time limit")) << run.describe();
}
} // namespace
