// A download image given as Intel HEX or S-records, as `pack --format` writes
// it: held as its records, never as its address span. Only where each run of
// data lies is kept; a window of the image is decoded from the text when it
// is asked for, 0xFF (erased flash) where no record falls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "format/file_format.h"
#include "format/loaded_contents.h"
#include "format/text_records.h"
#include "support/byte_source.h"

namespace vantrel {

class RecordImage : public ByteSource {
public:
    // A stretch of the image that records fill, by image offset.
    struct Run {
        uint64_t offset = 0;
        uint64_t length = 0;
    };

    RecordImage() = default;
    RecordImage(const RecordImage&) = delete;
    RecordImage& operator=(const RecordImage&) = delete;

    // Reads and checks every record of `text` (a file of `format`, IntelHex
    // or SRecord), keeping where each run of data lies: byte 0 is at `base`
    // when `has_base`, else at the lowest address a record fills. Data below
    // the base, and an image larger than the largest the layout can count,
    // are faults of their line. False with `fault` when the records are
    // malformed; also false, with an empty fault, when text.failed(). The
    // image reads `text` again for every view: it must outlive the image.
    bool open(ByteSource& text, FileFormat format, bool has_base, uint32_t base, InputFault& fault);

    // The image's size: to the end of the last data, or as extended.
    uint64_t size() const override { return size_; }
    const uint8_t* view(uint64_t offset, size_t count) override;
    bool failed() const override { return failed_ || (text_ && text_->failed()); }
    uint64_t erased_until(uint64_t offset) override;

    // The address of byte 0; no record fills a byte below it.
    uint32_t base() const { return base_; }
    // S-records: the address bytes of the widest data record (2 for S1, 3
    // for S2, 4 for S3); 0 for Intel HEX, and before open().
    unsigned address_bytes() const { return address_bytes_; }
    // True when the records carry no data at all (the image is empty).
    bool empty() const { return runs_.empty(); }
    // The lowest address a record fills, when not empty().
    uint64_t lowest_address() const { return uint64_t{base_} + runs_.front().offset; }

    // Puts byte 0 at `base` instead, which must not lie above the lowest
    // address; false, and nothing changed, when the image would be larger
    // than the largest the layout can count.
    bool move_base(uint32_t base);

    // Makes the image `size` bytes long when that is longer: bytes past the
    // last data read as erased flash.
    void extend_to(uint64_t size);

    // The runs of bytes the records fill, in image order.
    std::vector<Run> runs() const;

    // The 4096-byte sectors of the image (by offset from byte 0) that meet
    // one of `parts` (stretches of the image, such as the programs as placed)
    // and hold no byte any record fills, adjacent ones joined into one
    // stretch, in image order. A programmer that erases only the sectors it
    // writes leaves their old bytes.
    std::vector<Run> sectors_no_record_covers(const std::vector<Run>& parts) const;

private:
    // Where a run's data may be read again from: every run's first record,
    // and records further on in a long run.
    struct Mark {
        uint64_t address = 0;  // of the record's first byte
        RecordPlace place;
    };
    struct StoredRun {
        uint64_t offset = 0;
        uint64_t end = 0;
        size_t first_mark = 0;
        size_t mark_end = 0;
    };

    void fill(size_t run, uint64_t begin, uint64_t end, uint8_t* window);

    ByteSource* text_ = nullptr;
    std::unique_ptr<TextLines> lines_;
    std::unique_ptr<RecordReader> reader_;
    std::vector<Mark> marks_;
    std::vector<StoredRun> runs_;  // by offset, none overlapping
    uint32_t base_ = 0;
    unsigned address_bytes_ = 0;
    uint64_t size_ = 0;
    std::vector<uint8_t> window_;
    bool failed_ = false;
    // Where the last view stopped inside a run, to go on from without a mark.
    size_t next_run_ = 0;
    uint64_t next_offset_ = UINT64_MAX;
    RecordPlace next_place_;
};

}  // namespace vantrel
