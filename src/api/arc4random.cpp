// libvantrel.so.1 carries the C++ library inside it (-static-libstdc++), and
// that library's std::random_device draws from arc4random, which the C
// library has only from glibc 2.36 on: linked against the system's, the
// shared library (and the Python wheel around it) would not load on an older
// one. The library never asks for a random device, but the C++ library's
// string code pulls that part in. This arc4random stands in for the C
// library's inside the shared library alone (vantrel.map exports the API and
// nothing else), drawing from getentropy, which glibc has from 2.25 on, or
// from /dev/urandom on a kernel without getrandom.
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel {
namespace {

bool read_urandom(void* buffer, size_t size) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    return done == size;
}

}  // namespace
}  // namespace vantrel

// As the C library's: it cannot fail, and ends the process when no
// randomness can be had at all.
extern "C" __attribute__((visibility("hidden"))) uint32_t arc4random(void) noexcept {
    uint32_t value;
    if (getentropy(&value, sizeof value) == 0 || vantrel::read_urandom(&value, sizeof value)) return value;
    abort();
}
