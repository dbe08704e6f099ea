/*
 * Wraps a POSIX descriptor: the constructor opens it and rejects folders, the destructor closes
 * it, and Read fills the caller's buffer from it.
 */
#include "resources/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "resources/paths.h"

namespace kav {

FilePlain::FilePlain(const std::string& path) {
    fd_ = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
}

FilePlain::~FilePlain() {
    if (fd_ >= 0) ::close(fd_);
}

int32_t FilePlain::Read(void* buffer, int32_t length) {
    if (fd_ < 0 || length < 0 || (length > 0 && !buffer)) return -1;
    auto* out = static_cast<char*>(buffer);
    int32_t total = 0;
    while (total < length) {
        ssize_t n = ::read(fd_, out + total, size_t(length - total));
        if (n < 0 && errno == EINTR) continue;
        // An error after some bytes have arrived returns those bytes instead of -1; an interrupted
        // read (EINTR) is retried instead.
        if (n < 0) return total > 0 ? total : -1;
        if (n == 0) break;
        total += int32_t(n);
    }
    return total;
}

}  // namespace kav
