// An image written as text records that carry its addresses, Intel HEX or
// Motorola S-record, produced a piece at a time so it is never held whole.
#include "format/record_text.h"

#include <algorithm>
#include <cstring>

#include "format/layout.h"
#include "support/image_buffer.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTREL_RECORD_SSE2 1
#endif

namespace vantrel {

namespace {

constexpr uint64_t kSegmentSize = 0x10000;  // what one Intel HEX extended linear address reaches

// Intel HEX lines: ':' LL AAAA TT data CC LF.
constexpr size_t kHexLineOverhead = 1 + 8 + 2 + 1;
constexpr char kHexEndOfFile[] = ":00000001FF\n";
constexpr size_t kHexAddressLine = kHexLineOverhead + 4;  // an 04 record: two data bytes

// S-record lines: 'S' T LL address data CC LF, the address of 2, 3 or 4 bytes.
constexpr size_t srecord_line_overhead(unsigned address_bytes) {
    return 2 + 2 + 2 * address_bytes + 2 + 1;
}
// The S0 header's text: what wrote the records.
constexpr char kSRecordHeader[] = "vantrel_image";
constexpr size_t kSRecordHeaderLine = 2 + 2 + 4 + 2 * (sizeof kSRecordHeader - 1) + 2 + 1;
// The end records by address width, start address 0.
const char* srecord_end(unsigned address_bytes) {
    return address_bytes == 2 ? "S9030000FC\n" : address_bytes == 3 ? "S804000000FB\n" : "S70500000000FA\n";
}

// Every byte's two upper-case hex digits.
struct DigitPairs {
    char pair[256][2];
    constexpr DigitPairs() : pair() {
        const char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = digits[b >> 4];
            pair[b][1] = digits[b & 0xF];
        }
    }
};
constexpr DigitPairs kDigitPairs;

inline uint8_t* put_byte(uint8_t* out, uint8_t value) {
    std::memcpy(out, kDigitPairs.pair[value], 2);
    return out + 2;
}

#ifdef VANTREL_RECORD_SSE2
// The digits of a whole record's 16 bytes at once, and their sum.
inline uint8_t* put_16_bytes(uint8_t* out, const uint8_t* bytes, unsigned& sum) {
    const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i low_nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(data, 4), low_nibble);
    const __m128i low = _mm_and_si128(data, low_nibble);
    // A nibble's digit: '0' + n, and 7 more for A to F.
    const auto digit = [](__m128i nibble) {
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(nibble, _mm_set1_epi8(9)), _mm_set1_epi8(7));
        return _mm_add_epi8(_mm_add_epi8(nibble, _mm_set1_epi8('0')), letter);
    };
    const __m128i high_digits = digit(high), low_digits = digit(low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(high_digits, low_digits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(high_digits, low_digits));
    const __m128i halves = _mm_sad_epu8(data, _mm_setzero_si128());
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    return out + 32;
}
#endif

// Puts the digits of `count` bytes and adds them to `sum`.
inline uint8_t* put_bytes(uint8_t* out, const uint8_t* bytes, size_t count, unsigned& sum) {
#ifdef VANTREL_RECORD_SSE2
    if (count == kRecordDataBytes) return put_16_bytes(out, bytes, sum);
#endif
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(out + 2 * i, kDigitPairs.pair[bytes[i]], 2);
        sum += bytes[i];
    }
    return out + 2 * count;
}

// Puts a big-endian number of `count` bytes (the addresses of both formats).
inline uint8_t* put_number(uint8_t* out, uint32_t value, int count, unsigned& sum) {
    for (int i = count - 1; i >= 0; --i) {
        const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
        out = put_byte(out, byte);
        sum += byte;
    }
    return out;
}

size_t put_text(uint8_t* out, const char* text) {
    const size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return length;
}

// The data bytes of the record that starts at `address`, with `left` bytes
// still to come.
size_t record_length(FileFormat format, uint64_t address, uint64_t left) {
    uint64_t length = std::min<uint64_t>(left, kRecordDataBytes);
    if (format == FileFormat::IntelHex) length = std::min(length, kSegmentSize - address % kSegmentSize);
    return static_cast<size_t>(length);
}

// The data lines of one unbroken run of `size` bytes from `address`: in Intel
// HEX an address record opens the run and every 64 KiB range it enters.
uint64_t run_text_size(FileFormat format, uint64_t size, uint64_t address, unsigned address_bytes) {
    if (format == FileFormat::SRecord) {
        const uint64_t overhead = srecord_line_overhead(address_bytes);
        const uint64_t full = size / kRecordDataBytes, rest = size % kRecordDataBytes;
        return full * (overhead + 2 * kRecordDataBytes) + (rest ? overhead + 2 * rest : 0);
    }
    uint64_t total = 0;
    for (const uint64_t end = address + size; address < end;) {
        const uint64_t segment_end = std::min(end, (address / kSegmentSize + 1) * kSegmentSize);
        const uint64_t length = segment_end - address;
        const uint64_t full = length / kRecordDataBytes, rest = length % kRecordDataBytes;
        total += kHexAddressLine + full * (kHexLineOverhead + 2 * kRecordDataBytes) +
                 (rest ? kHexLineOverhead + 2 * rest : 0);
        address = segment_end;
    }
    return total;
}

// The lines around the data: the S-record header and end, the Intel HEX end.
uint64_t frame_text_size(FileFormat format, unsigned address_bytes) {
    return format == FileFormat::SRecord ? kSRecordHeaderLine + std::strlen(srecord_end(address_bytes))
                                           : sizeof kHexEndOfFile - 1;
}

}  // namespace

uint64_t record_address_end(const ImageFileForm& form) {
    if (form.format == FileFormat::SRecord && form.address_bytes < 4) return uint64_t{1} << (8 * form.address_bytes);
    return uint64_t{1} << 32;
}

const char* srecord_data_type(unsigned address_bytes) {
    return address_bytes == 2 ? "S1" : address_bytes == 3 ? "S2" : "S3";
}


const char* image_file_form_name(const ImageFileForm& form) {
    return form.records ? file_format_name(form.format) : "binary";
}

namespace {

// Records of `format` from `base`, with 32-bit S-record addresses.
ImageFileForm records_form(FileFormat format, uint32_t base, bool omit_erased) {
    ImageFileForm form;
    form.records = true;
    form.format = format;
    form.base = base;
    form.omit_erased = omit_erased;
    return form;
}

}  // namespace

RecordWriter::RecordWriter(FileFormat format, const uint8_t* image, size_t size, uint32_t base, bool omit_erased)
    : RecordWriter(records_form(format, base, omit_erased), image, size) {}

RecordWriter::RecordWriter(const ImageFileForm& form, const uint8_t* image, size_t size)
    : format_(form.format),
      image_(image),
      size_(size),
      base_(form.base),
      omit_erased_(form.omit_erased),
      address_bytes_(form.format == FileFormat::SRecord ? form.address_bytes : 4),
      partial_(form.partial) {
    if (partial_) {
        written_.assign((size + kSectorSize - 1) / kSectorSize, false);
        for (const ByteRange& run : form.written)
            for (uint64_t at = run.offset; at < run.offset + run.length && at < size; at += kSectorSize)
                written_[static_cast<size_t>(at / kSectorSize)] = true;
    }
    const FileFormat format = format_;
    const uint32_t base = base_;
    text_size_ = frame_text_size(format, address_bytes_);
    // The runs of sectors the text carries: every one, or those not left out.
    for (size_t run = 0; run < size;) {
        while (run < size && left_out(run)) run = std::min(size, run + kSectorSize);
        size_t end = run;
        while (end < size && !left_out(end)) end = std::min(size, end + kSectorSize);
        text_size_ += run_text_size(format, end - run, uint64_t{base} + run, address_bytes_);
        run = end;
    }
}

bool RecordWriter::left_out(size_t offset) const {
    if (partial_ && !written_[offset / kSectorSize]) return true;
    if (!omit_erased_) return false;
    const size_t length = std::min(size_ - offset, size_t{kSectorSize});
    const uint8_t* sector = image_ + offset;
    return sector[0] == 0xFF && std::memcmp(sector, sector + 1, length - 1) == 0;
}

void RecordWriter::rewind() {
    header_written_ = false;
    at_ = 0;
    run_opened_ = false;
    end_written_ = false;
}

// One data record, preceded in Intel HEX by an extended linear address record
// where a 64 KiB range begins (or the text does).
size_t RecordWriter::write_data_line(uint8_t* out) {
    const uint64_t address = uint64_t{base_} + at_;
    const size_t length = record_length(format_, address, size_ - at_);
    const uint8_t* data = image_ + at_;
    uint8_t* p = out;
    unsigned sum = 0;
    if (format_ == FileFormat::IntelHex) {
        if (!run_opened_ || address % kSegmentSize == 0) {
            p += put_text(p, ":02000004");
            sum = 2 + 4;
            p = put_number(p, static_cast<uint32_t>(address >> 16), 2, sum);
            p = put_byte(p, static_cast<uint8_t>(0x100 - (sum & 0xFF)));
            *p++ = '\n';
        }
        sum = static_cast<unsigned>(length);
        *p++ = ':';
        p = put_byte(p, static_cast<uint8_t>(length));
        p = put_number(p, static_cast<uint32_t>(address & 0xFFFF), 2, sum);
        p = put_byte(p, 0x00);
        p = put_bytes(p, data, length, sum);
        p = put_byte(p, static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    } else {
        const unsigned count = static_cast<unsigned>(address_bytes_ + length + 1);
        sum = count;
        *p++ = 'S';
        *p++ = static_cast<char>('1' + (address_bytes_ - 2));
        p = put_byte(p, static_cast<uint8_t>(count));
        p = put_number(p, static_cast<uint32_t>(address), static_cast<int>(address_bytes_), sum);
        p = put_bytes(p, data, length, sum);
        p = put_byte(p, static_cast<uint8_t>(~sum & 0xFF));
    }
    *p++ = '\n';
    at_ += length;
    run_opened_ = true;
    return static_cast<size_t>(p - out);
}

size_t RecordWriter::write(uint8_t* out, size_t room) {
    size_t used = 0;
    if (!header_written_) {
        header_written_ = true;
        if (format_ == FileFormat::SRecord) {
            uint8_t* p = out;
            unsigned sum = static_cast<unsigned>(2 + sizeof kSRecordHeader - 1 + 1);
            *p++ = 'S';
            *p++ = '0';
            p = put_byte(p, static_cast<uint8_t>(sum));
            p = put_number(p, 0, 2, sum);
            p = put_bytes(p, reinterpret_cast<const uint8_t*>(kSRecordHeader), sizeof kSRecordHeader - 1, sum);
            p = put_byte(p, static_cast<uint8_t>(~sum & 0xFF));
            *p++ = '\n';
            used = static_cast<size_t>(p - out);
        }
    }
    // Each step writes at most an address line and a data line; an erased
    // sector left out breaks the run, and the next line opens another.
    while (at_ < size_ && room - used >= kLongestRecordLine) {
        if (at_ % kSectorSize == 0 && left_out(at_)) {
            at_ = std::min(size_, at_ + size_t{kSectorSize});
            run_opened_ = false;
            continue;
        }
        used += write_data_line(out + used);
    }
    if (at_ == size_ && !end_written_ && room - used >= kLongestRecordLine) {
        end_written_ = true;
        used += put_text(out + used, format_ == FileFormat::IntelHex ? kHexEndOfFile : srecord_end(address_bytes_));
    }
    return used;
}

RecordFileContents::RecordFileContents(FileFormat format, const uint8_t* image, size_t size, uint32_t base,
                                       WrittenBytes image_memory, bool omit_erased)
    : RecordFileContents(records_form(format, base, omit_erased), image, size, image_memory) {}

RecordFileContents::RecordFileContents(const ImageFileForm& form, const uint8_t* image, size_t size,
                                       WrittenBytes image_memory)
    : image_(image), writer_(form, image, size), releasing_(image_memory == WrittenBytes::Released) {}

size_t RecordFileContents::next(uint8_t* out, size_t room) {
    // Rewound after memory went back: the text cannot be made again.
    if (writer_.bytes_written() < released_) return 0;
    const size_t length = writer_.write(out, room);
    const size_t done = writer_.bytes_written();
    if (releasing_ && done - released_ >= kReleaseSlice) {
        const size_t slice = (done - released_) / kReleaseSlice * kReleaseSlice;
        release_image_pages(image_ + released_, slice);
        released_ += slice;
    }
    return length;
}

std::vector<uint8_t> record_text(const ImageFileForm& form, const uint8_t* image, size_t size) {
    RecordWriter records(form, image, size);
    // The writer wants room for a whole line at every call.
    std::vector<uint8_t> text(static_cast<size_t>(records.text_size()) + kLongestRecordLine);
    size_t at = 0;
    for (size_t length; (length = records.write(text.data() + at, text.size() - at)) != 0;)
        at += length;
    text.resize(at);
    return text;
}

}  // namespace vantrel
