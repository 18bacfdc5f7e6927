#pragma once
// Makes every write of this process past `bytes` fail, as a full disk or a
// quota would (tests run as root, so permission bits refuse nothing); the old
// limit comes back when it goes out of scope.
#include <csignal>
#include <sys/resource.h>

namespace TestUtils {

struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

} // namespace TestUtils
