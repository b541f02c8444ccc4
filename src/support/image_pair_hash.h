// The identity (SHA-256 and CRC-32) of two images read side by side, as a comparison reads them: a
// run that both have in common is hashed once, and the hashing runs beside the
// reading on a thread of its own wherever the platform can start one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/image_identity.h"

namespace vantrel {

class ImagePairHash {
public:
    enum class Side { A, B };
    enum class Where { SameThread, OwnThread };

    struct Digests {
        ImageIdentity a;
        ImageIdentity b;
    };

    // OwnThread falls back to the caller's thread where no thread can be had.
    explicit ImagePairHash(Where where = Where::OwnThread);
    ~ImagePairHash();
    ImagePairHash(const ImagePairHash&) = delete;
    ImagePairHash& operator=(const ImagePairHash&) = delete;

    // Both images go on with the same `length` bytes.
    void both(const uint8_t* data, size_t length) { add(Kind::Both, Side::A, data, nullptr, length); }
    // Each image goes on with `length` bytes of its own.
    void each(const uint8_t* a, const uint8_t* b, size_t length) { add(Kind::Each, Side::A, a, b, length); }
    // One image goes on alone (the longer one, past the end of the other).
    void only(Side side, const uint8_t* data, size_t length) { add(Kind::Only, side, data, nullptr, length); }

    // The identity of every byte each image was given, once all are hashed.
    // Called once; nothing may be added afterwards.
    Digests finish();

    // True when the hashing runs on a thread of its own.
    bool on_own_thread() const { return worker_ != nullptr; }

private:
    enum class Kind { Both, Each, Only };
    class Hashes;  // both states, fed in the order given
    class Worker;  // the thread that feeds them

    // `b` is B's own bytes with Kind::Each, else unused.
    void add(Kind kind, Side side, const uint8_t* a, const uint8_t* b, size_t length);

    std::unique_ptr<Hashes> hashes_;
    std::unique_ptr<Worker> worker_;  // none when hashing on the caller's thread
};

}  // namespace vantrel
