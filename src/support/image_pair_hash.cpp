// The SHA-256 of two images read side by side, as a comparison reads them: a
// run that both have in common is hashed once, and the hashing runs beside the
// reading on a thread of its own wherever the platform can start one.
#include "support/image_pair_hash.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/hash_threads.h"

#ifdef VANTREL_HASH_THREAD
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#endif

namespace vantrel {

// While both images have had the same bytes, one state stands for both; the
// first bytes that are not the same for both part it into two.
class ImagePairHash::Hashes {
public:
    void add(Kind kind, Side side, const uint8_t* a, const uint8_t* b, size_t length) {
        if (kind == Kind::Both && !parted_) {
            shared_.update(a, length);
            return;
        }
        part();
        switch (kind) {
        case Kind::Both:
            a_.update(a, length);
            b_.update(a, length);
            break;
        case Kind::Each:
            a_.update(a, length);
            b_.update(b, length);
            break;
        case Kind::Only:
            (side == Side::A ? a_ : b_).update(a, length);
            break;
        }
    }

    Digests finish() {
        part();
        return {a_.finish(), b_.finish()};
    }

private:
    void part() {
        if (parted_) return;
        a_ = shared_;
        b_ = shared_;
        parted_ = true;
    }

    IdentityHash shared_, a_, b_;
    bool parted_ = false;
};

#ifdef VANTREL_HASH_THREAD

// Copies of the bytes handed over in pieces, hashed in order on the thread.
// The caller waits only when every piece's buffer is still waiting to be
// hashed; ending the worker waits until all are.
class ImagePairHash::Worker {
public:
    // The largest piece one buffer holds, and how many buffers there are: the
    // reading may run that far ahead of the hashing.
    static constexpr size_t kPiece = size_t{1} << 20;
    static constexpr size_t kBuffers = 6;

    explicit Worker(Hashes& hashes) : hashes_(hashes), buffers_(kBuffers) {
        for (size_t i = 0; i < kBuffers; ++i)
            free_.push_back(i);
        thread_ = std::thread([this] { run(); });  // std::system_error where none can be started
    }

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(Job{true, Kind::Both, Side::A, 0, 0, 0});
            work_.notify_one();
        }
        thread_.join();
    }

    // Hands over `length` bytes (at most kPiece) of one image, or of each.
    void hand_over(Kind kind, Side side, const uint8_t* a, const uint8_t* b, size_t length) {
        Job job{false, kind, side, length, take_buffer(), 0};
        std::memcpy(buffers_[job.first].data(), a, length);
        if (kind == Kind::Each) {
            job.second = take_buffer();
            std::memcpy(buffers_[job.second].data(), b, length);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(job);
        work_.notify_one();
    }

private:
    struct Job {
        bool stop;
        Kind kind;
        Side side;
        size_t length;
        size_t first;   // the buffer of the bytes (A's with Each)
        size_t second;  // B's buffer with Each
    };

    size_t take_buffer() {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [this] { return !free_.empty(); });
        const size_t index = free_.back();
        free_.pop_back();
        if (buffers_[index].empty()) buffers_[index].resize(kPiece);
        return index;
    }

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return !jobs_.empty(); });
                job = jobs_.front();
                jobs_.pop_front();
            }
            if (job.stop) return;
            const uint8_t* b = job.kind == Kind::Each ? buffers_[job.second].data() : nullptr;
            hashes_.add(job.kind, job.side, buffers_[job.first].data(), b, job.length);
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(job.first);
            if (job.kind == Kind::Each) free_.push_back(job.second);
            freed_.notify_one();
        }
    }

    Hashes& hashes_;
    std::vector<std::vector<uint8_t>> buffers_;  // each kPiece bytes once first used
    std::mutex mutex_;
    std::condition_variable work_;   // a job was handed over
    std::condition_variable freed_;  // a buffer is free again
    std::deque<Job> jobs_;
    std::vector<size_t> free_;
    std::thread thread_;
};

#else

// No threads: never made.
class ImagePairHash::Worker {};

#endif

ImagePairHash::ImagePairHash(Where where) : hashes_(new Hashes) {
#ifdef VANTREL_HASH_THREAD
    if (where == Where::OwnThread) {
        try {
            worker_.reset(new Worker(*hashes_));
        } catch (const std::system_error&) {
            worker_.reset();  // no thread to be had: hashed here instead
        }
    }
#else
    (void)where;
#endif
}

ImagePairHash::~ImagePairHash() = default;

void ImagePairHash::add(Kind kind, Side side, const uint8_t* a, const uint8_t* b, size_t length) {
#ifdef VANTREL_HASH_THREAD
    if (worker_) {
        for (size_t at = 0; at < length; at += Worker::kPiece)
            worker_->hand_over(kind, side, a + at, kind == Kind::Each ? b + at : nullptr,
                               std::min(length - at, Worker::kPiece));
        return;
    }
#endif
    hashes_->add(kind, side, a, b, length);
}

ImagePairHash::Digests ImagePairHash::finish() {
    worker_.reset();  // waits until everything handed over is hashed
    return hashes_->finish();
}

}  // namespace vantrel
