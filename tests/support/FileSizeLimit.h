#pragma once

#include <csignal>
#include <sys/resource.h>

/** A full disk for the files written while it lives: lowers the soft file size limit
    (RLIMIT_FSIZE), so that every write past the given size fails (EFBIG) the way writes fail on a
    full disk, and ignores SIGXFSZ meanwhile so that the failure is reported to the writer instead
    of ending the program. Child processes started meanwhile inherit both. Test thread only.
*/
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);

        auto limited = previous;
        limited.rlim_cur = bytes;
        applied = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isApplied() const noexcept  { return applied; }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
    bool applied = false;
};
