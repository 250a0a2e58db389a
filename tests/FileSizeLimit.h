#pragma once

#include <csignal>
#include <sys/resource.h>

namespace corvane::test
{
// Makes the disk look full for this process: no file can grow past `bytes`. A write that
// crosses the limit comes back short and the next one fails with EFBIG, as on a full disk.
// The signal the kernel would send is ignored for the scope.
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace corvane::test
