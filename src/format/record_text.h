// An image written as text records that carry its addresses, Intel HEX or
// Motorola S-record, produced a piece at a time so it is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/byte_range.h"
#include "format/file_format.h"
#include "support/replace_file.h"

namespace vantrel {


// How a download image's file holds the image: its bytes as they are, or
// records that put its first byte at `base`.
struct ImageFileForm {
    bool records = false;
    FileFormat format = FileFormat::IntelHex;  // when `records`: Intel HEX or S-record
    uint32_t base = 0;                             // when `records`
    bool omit_erased = false;                      // records leave out sectors all 0xFF
    // S-record: the bytes of every address, 2 (S1 data and S9 end records),
    // 3 (S2 and S8) or 4 (S3 and S7).
    unsigned address_bytes = 4;
    // A partial image: only these stretches of the image are written (whole
    // sectors, in image order, none overlapping), each run of records
    // opened with its address; the image's other bytes are never read.
    bool partial = false;
    std::vector<ByteRange> written;
};

// The end of the addresses `form`'s records can carry: 2^16, 2^24 or 2^32.
uint64_t record_address_end(const ImageFileForm& form);

// The data record type of S-records with `address_bytes`: "S1", "S2", "S3".
const char* srecord_data_type(unsigned address_bytes);

// "binary", "Intel HEX" or "S-record".
const char* image_file_form_name(const ImageFileForm& form);

// The address of an image's first byte in its records, unless told otherwise:
// where the device sees flash offset 0 through its XIP window, so that an XIP
// program's records carry its own load address.
constexpr uint32_t kDefaultRecordBase = 0x11000000;

// The most data bytes one record carries.
constexpr size_t kRecordDataBytes = 16;

// The longest line either format writes, its line end included: a piece of
// text given to RecordWriter::write must have room for at least this.
constexpr size_t kLongestRecordLine = 64;

// Every byte of `size` bytes from `base` (base + size at most 2^32), in order:
// - Intel HEX: an extended linear address record (type 04) before the first
//   data record of every 64 KiB, data records (00) of 16 bytes that never
//   cross a 64 KiB boundary, and the end-of-file record (01).
// - S-record: an S0 header, data records of 16 bytes with 32-bit addresses
//   (S3), or 24-bit (S2) or 16-bit (S1) ones when the form asks and the
//   addresses fit, and the matching end record (S7, S8, S9) with start
//   address 0.
// Digits are upper case and every line ends in LF alone, so the same image
// gives the same bytes on every platform. Padding is written like any other
// byte: a reader that fills gaps with 0 still gets the image back exactly.
// With `omit_erased`, whole 4096-byte sectors of the image that are all 0xFF
// are left out (an Intel HEX run after a gap opens with its address record):
// shorter to program, but only into flash erased over the image's whole range.
class RecordWriter {
public:
    RecordWriter(FileFormat format, const uint8_t* image, size_t size, uint32_t base, bool omit_erased = false);
    // As `form` says: its format, base, erased sectors and address width.
    RecordWriter(const ImageFileForm& form, const uint8_t* image, size_t size);

    // The length of the whole text, known before any of it is written.
    uint64_t text_size() const { return text_size_; }

    // Writes the next whole lines into `out` (at least kLongestRecordLine
    // bytes of room) and returns their length; 0 once everything is written.
    size_t write(uint8_t* out, size_t room);

    // Starts the text again from its first line.
    void rewind();

    // How many of the image's bytes the lines written so far carry: the ones
    // before this offset are not read again unless the text is rewound.
    size_t bytes_written() const { return at_; }

private:
    size_t write_data_line(uint8_t* out);
    // Whether the sector at `offset` is left out: not among a partial
    // image's, or erased when erased sectors are left out.
    bool left_out(size_t offset) const;

    FileFormat format_;
    const uint8_t* image_;
    size_t size_;
    uint32_t base_;
    bool omit_erased_;
    unsigned address_bytes_;
    bool partial_;
    std::vector<bool> written_;  // partial: by sector, whether it is written
    uint64_t text_size_ = 0;
    // Where the text stands: the header, then every data byte, then the end.
    bool header_written_ = false;
    size_t at_ = 0;            // the next data byte
    bool run_opened_ = false;  // a data line has been written since the last gap
    bool end_written_ = false;
};

// The records of an image as the contents of a file, made while the file is
// written (replace_file_generated). With WrittenBytes::Released the image's
// memory goes back to the system a slice at a time once its lines are made,
// so that the file's new pages reuse it; the text cannot be made again then,
// and once rewound it gives nothing, which the write reports as a failure.
class RecordFileContents : public GeneratedContents {
public:
    RecordFileContents(FileFormat format, const uint8_t* image, size_t size, uint32_t base,
                       WrittenBytes image_memory = WrittenBytes::Kept, bool omit_erased = false);
    RecordFileContents(const ImageFileForm& form, const uint8_t* image, size_t size,
                       WrittenBytes image_memory = WrittenBytes::Kept);
    uint64_t size() const override { return writer_.text_size(); }
    void rewind() override { writer_.rewind(); }
    size_t next(uint8_t* out, size_t room) override;
    WrittenBytes source_memory() const override {
        return releasing_ ? WrittenBytes::Released : WrittenBytes::Kept;
    }

    // The image's bytes whose memory has gone back so far.
    size_t released() const { return released_; }

private:
    const uint8_t* image_;
    RecordWriter writer_;
    bool releasing_;
    size_t released_ = 0;
};

// The whole text of `form`'s records of the image, in memory: for a caller
// that hands the file's bytes on rather than writing them.
std::vector<uint8_t> record_text(const ImageFileForm& form, const uint8_t* image, size_t size);

}  // namespace vantrel
