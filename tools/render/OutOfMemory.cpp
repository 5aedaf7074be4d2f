#include "OutOfMemory.h"

#include "SignalCleanup.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <unistd.h>

namespace
{
/** Ends an exception that escaped a thread: memory that ran out ends the program with the one
    line, anything else with an abort (whose signal handler removes the unfinished files too). */
[[noreturn]] void endOnUncaughtException()
{
    try
    {
        if (std::current_exception())
            std::rethrow_exception (std::current_exception());
    }
    catch (const std::bad_alloc&)
    {
        OutOfMemory::end();
    }
    catch (...)
    {
    }

    std::abort();
}
} // namespace

void OutOfMemory::install()
{
    std::set_new_handler ([] { end(); });
    std::set_terminate (endOnUncaughtException);
}

void OutOfMemory::end() noexcept
{
    // One thread says it: another that runs out at the same time waits for the end.
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;

    if (ending.test_and_set())
        for (;;)
            ::pause();

    SignalCleanup::removeFiles();
    static const char message[] = "tarrock-render: error: out of memory\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
    ::_exit (1);
}

// The C allocation functions as the renderer's own code and the framework's call them (through
// the linker's --wrap): a request that finds no memory ends the program instead of giving null.
// A null answer to a request for nothing (realloc to size 0 frees) is passed on.
extern "C"
{
void* __real_malloc (size_t);
void* __real_calloc (size_t, size_t);
void* __real_realloc (void*, size_t);

void* __wrap_malloc (size_t size)
{
    auto* memory = __real_malloc (size);

    if (memory == nullptr && size > 0)
        OutOfMemory::end();

    return memory;
}

void* __wrap_calloc (size_t count, size_t size)
{
    auto* memory = __real_calloc (count, size);

    if (memory == nullptr && count > 0 && size > 0)
        OutOfMemory::end();

    return memory;
}

void* __wrap_realloc (void* old, size_t size)
{
    auto* memory = __real_realloc (old, size);

    if (memory == nullptr && size > 0)
        OutOfMemory::end();

    return memory;
}
}
