// The image's identity: SHA-256 and the image's own CRC-32, side by side.
#include "support/image_identity.h"

#include <algorithm>

#include "support/crc32.h"
#include "support/hash_threads.h"

#ifdef VANTREL_HASH_THREAD
#include <system_error>
#include <thread>
#endif

namespace vantrel {

// Both checksums and the length advance over the same bytes, and crc32_ feeds each call's result
// into the next, so the split does not change the outcome.
void IdentityHash::update(const uint8_t* data, size_t length) {
    sha256_.update(data, length);
    size_ += length;
    // The checksum takes at most 4 GiB a call.
    constexpr size_t kLargestCall = size_t{1} << 30;
    // 2.5 GiB goes in as 1, 1 and 0.5 GiB. No piece exceeds 2^30, so the cast to 32 bits loses
    // nothing.
    while (length > 0) {
        const size_t piece = std::min(length, kLargestCall);
        crc32_ = get_crc32(crc32_, data, static_cast<uint32_t>(piece));
        data += piece;
        length -= piece;
    }
}

ImageIdentity IdentityHash::finish() {
    ImageIdentity identity;
    identity.size = size_;
    identity.sha256 = sha256_.finish();
    identity.crc32 = crc32_;
    crc32_ = 0;
    size_ = 0;
    return identity;
}

ImageIdentity identity_of(const uint8_t* data, size_t length) {
    IdentityHash hash;
    hash.update(data, length);
    return hash.finish();
}

// The last view is cut to what remains, so no view reaches past the end. An empty source gives the
// identity of no bytes.
ImageIdentity identity_of(ByteSource& bytes) {
    IdentityHash hash;
    for (uint64_t at = 0; at < bytes.size(); at += ByteSource::kLargestView) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(bytes.size() - at, ByteSource::kLargestView));
        hash.update(bytes.view(at, length), length);
    }
    return hash.finish();
}

// Kept on the heap, so the address the thread holds stays valid until the join.
struct IdentityInBackground::Work {
    const uint8_t* data;
    size_t length;
    ImageIdentity identity;
#ifdef VANTREL_HASH_THREAD
    std::thread thread;
#endif
};

IdentityInBackground::IdentityInBackground(const uint8_t* data, size_t length) : work_(new Work) {
    work_->data = data;
    work_->length = length;
#ifdef VANTREL_HASH_THREAD
    Work* work = work_.get();
    try {
        // The thread writes only `identity`, which nobody else touches before join() makes the
        // result visible.
        work->thread = std::thread([work] { work->identity = identity_of(work->data, work->length); });
        return;
    } catch (const std::system_error&) {
        // No thread to be had: taken here instead.
    }
#endif
    // Reached only when no thread was started; `thread`, where it exists, is then not joinable.
    work_->identity = identity_of(data, length);
}

// Destroying a joinable std::thread ends the program, and the thread still uses *work_, so the
// join must come before the members go.
IdentityInBackground::~IdentityInBackground() {
#ifdef VANTREL_HASH_THREAD
    if (work_->thread.joinable()) work_->thread.join();
#endif
}

// After this join the thread is no longer joinable, so the destructor does not wait again.
ImageIdentity IdentityInBackground::finish() {
#ifdef VANTREL_HASH_THREAD
    if (work_->thread.joinable()) work_->thread.join();
#endif
    return work_->identity;
}

}  // namespace vantrel
