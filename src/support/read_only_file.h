// An image file opened for reading in pieces: its identity, its size, and its
// bytes one window at a time (never the whole file in memory at once).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_source.h"
#include "support/file_identity.h"

namespace vantrel {

class ReadOnlyFile : public ByteSource {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() override;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens the regular file at `path` if it has at most `largest` bytes.
    // Anything else (missing, a directory, a FIFO, a device, too large) gives
    // false and `error` ("it is not a regular file"); `what` names such a file
    // in the error ("a download image"). A FIFO or a device is never waited on.
    bool open(const char* path, int64_t largest, const char* what, std::string* error);

    uint64_t size() const override { return size_; }
    const uint8_t* view(uint64_t offset, size_t count) override;
    bool failed() const override { return failed_; }

    // Why a view failed ("it became shorter while it was read ..."), once failed().
    const std::string& failure() const { return failure_; }

    // True when the file still has the size it had when it was opened;
    // otherwise false and `error` says how it changed.
    bool same_size_as_opened(std::string* error) const;

    const FileIdentity& identity() const { return identity_; }

private:
    void fail(const std::string& why);
    std::string size_now(uint64_t missing) const;  // "has 1000 now", for a file cut short

    int fd_ = -1;
    uint64_t size_ = 0;
    FileIdentity identity_;
    std::vector<uint8_t> window_;
    bool failed_ = false;
    std::string failure_;
};

}  // namespace vantrel
