// The Intel HEX and S-record writer: exact text for small images, and for
// random images and bases a reader written here gets every byte back at its
// address from records that follow each format's rules.
#include "format/record_text.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/image_buffer.h"

namespace vantrel {

namespace {

// Drains the writer in calls of at most room bytes and joins the pieces; a returned length of zero
// marks the end. Callers pass rooms from kLongestRecordLine up to 1 MiB, so comparing the results
// shows that the place where one call stops and the next goes on leaves no trace in the text.
// After this the writer is spent, and a second pass needs rewind() first.
std::string whole_text(RecordWriter& writer, size_t room) {
    std::string text;
    std::vector<uint8_t> piece(room);
    for (size_t length; (length = writer.write(piece.data(), piece.size())) != 0;)
        text.append(reinterpret_cast<const char*>(piece.data()), length);
    return text;
}

// Each call builds a new writer, so the text starts at the first record and does not depend on
// rewind().
std::string text_of(FileFormat format, const std::vector<uint8_t>& image, uint32_t base) {
    RecordWriter writer(format, image.data(), image.size(), base);
    return whole_text(writer, 4096);
}

struct Exact {
    FileFormat format;
    std::vector<uint8_t> image;
    uint32_t base;
    std::string text;
};

TEST(RecordText, SmallImagesGiveTheseExactLines) {
    // Count 0x10 is 16: two address bytes, 13 data bytes and the checksum. The bytes from the
    // count to the last data byte add up to 0x56E, and its low byte 0x6E inverted is the closing
    // 0x91.
    const std::string kHeader = "S010000076616E7472656C5F696D61676591\n";
    // At base 0xFFFF the byte 0xAA is the last of one 64 KiB segment and 0xBB the first of the
    // next, so they need two data records, each after its own extended address record. The
    // S-record at 0xFFFFFFFE fills the last two 32-bit addresses in one line. An empty image gives
    // the end record alone in Intel HEX, without an address record, and header plus end record in
    // S-record.
    const Exact cases[] = {
        {FileFormat::IntelHex, {1, 2, 3}, 0x11000000, ":020000041100E9\n:03000000010203F7\n:00000001FF\n"},
        {FileFormat::IntelHex, {}, 0x11000000, ":00000001FF\n"},
        {FileFormat::IntelHex,
         {0xAA, 0xBB},
         0x0000FFFF,
         ":020000040000FA\n:01FFFF00AA57\n:020000040001F9\n:01000000BB44\n:00000001FF\n"},
        {FileFormat::SRecord, {1, 2, 3}, 0x11000000, kHeader + "S30811000000010203E0\nS70500000000FA\n"},
        {FileFormat::SRecord, {0xAA, 0xBB}, 0xFFFFFFFE, kHeader + "S307FFFFFFFEAABB98\nS70500000000FA\n"},
        {FileFormat::SRecord, {}, 0, kHeader + "S70500000000FA\n"},
    };
    for (const Exact& c : cases) {
        EXPECT_EQ(text_of(c.format, c.image, c.base), c.text) << file_format_name(c.format);
        // This second writer has written nothing yet, so text_size() has to know the length before
        // any text is made.
        RecordWriter writer(c.format, c.image.data(), c.image.size(), c.base);
        EXPECT_EQ(writer.text_size(), c.text.size());
    }
}

// S1 and S2 records, as a *.s19 or *.s28 output asks, with their end records.
TEST(RecordText, NarrowSRecordAddressesGiveS1AndS2Lines) {
    const std::string kHeader = "S010000076616E7472656C5F696D61676591\n";
    // The count grows with the address: two data bytes and a checksum make 5 with two address
    // bytes, 6 with three and 7 with four. The end record follows the same width: S9, S8 or S7.
    const struct {
        unsigned address_bytes;
        uint32_t base;
        std::string text;
    } cases[] = {
        {2, 0x1000, kHeader + "S1051000AABB85\nS9030000FC\n"},
        {3, 0x123456, kHeader + "S206123456AABBF8\nS804000000FB\n"},
        {4, 0x1000, kHeader + "S30700001000AABB83\nS70500000000FA\n"},
    };
    for (const auto& c : cases) {
        ImageFileForm form;
        form.records = true;
        form.format = FileFormat::SRecord;
        form.base = c.base;
        form.address_bytes = c.address_bytes;
        const std::vector<uint8_t> image = {0xAA, 0xBB};
        const std::vector<uint8_t> text = record_text(form, image.data(), image.size());
        EXPECT_EQ(std::string(text.begin(), text.end()), c.text) << c.address_bytes;
        EXPECT_EQ(RecordWriter(form, image.data(), image.size()).text_size(), c.text.size());
    }
}

// The failure value is far below zero so that one bad digit makes the whole pair negative in
// bytes_of: a bad low digit after 'F' gives 240 - 1000 = -760. With -1 the same pair would give
// 239 and pass as a byte.
int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1000;  // lower case or anything else: the writer uses upper case only
}

// One line's bytes after its opening ':' or 'Sn', and their sum's low byte.
std::vector<unsigned> bytes_of(const std::string& digits, unsigned* sum) {
    std::vector<unsigned> bytes;
    *sum = 0;
    // The count and checksum bytes are returned and summed along with the rest, so a good record
    // has a fixed sum: 0 in Intel HEX, 0xFF in S-record. Testing i + 1 against the size, not i
    // against size - 1, keeps an empty string from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int value = digit(digits[i]) * 16 + digit(digits[i + 1]);
        EXPECT_GE(value, 0) << digits;
        bytes.push_back(static_cast<unsigned>(value));
        *sum = (*sum + static_cast<unsigned>(value)) % 256;
    }
    return bytes;
}

// The bytes a text puts at each address, read by each format's rules, with
// every rule of the writer's own checked on the way.
std::map<uint64_t, uint8_t> read_back(FileFormat format, const std::string& text) {
    // The 64-bit keys let an address past 0xFFFFFFFF show up as itself and not wrap round to a low
    // one. The map's order by address is what lets the random test walk it beside the image.
    std::map<uint64_t, uint8_t> memory;
    uint64_t upper = 0;
    bool ended = false;
    bool upper_given = false;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        EXPECT_NE(end, std::string::npos) << "the last line has no LF";
        // EXPECT_NE only records the failure, and the ASSERT macros cannot be used in a function
        // that returns a value, so the loop has to be left by hand before npos is used as a
        // length.
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        EXPECT_LE(line.size() + 1, kLongestRecordLine) << line;
        EXPECT_FALSE(ended) << "a line after the end record: " << line;
        if (format == FileFormat::IntelHex) {
            EXPECT_EQ(line[0], ':');
            unsigned sum;
            const std::vector<unsigned> b = bytes_of(line.substr(1), &sum);
            EXPECT_EQ(sum, 0u) << line;
            // The five are the count, two offset bytes, the type and the checksum. For
            // ":03000000010203F7" the count is 3 and the line holds 8 bytes.
            EXPECT_EQ(b[0] + 5, b.size()) << line;
            const unsigned offset = b[1] << 8 | b[2];
            if (b[3] == 4) {
                // The upper half stays in force for the data records that follow, until the next
                // type 4 record. From ":020000041100E9" the bytes 0x11 and 0x00 make 0x1100,
                // shifted to 0x11000000.
                upper = uint64_t{b[4] << 8 | b[5]} << 16;
                upper_given = true;
            } else if (b[3] == 1) {
                ended = true;
            } else {
                EXPECT_EQ(b[3], 0u) << line;
                EXPECT_TRUE(upper_given) << "data before an extended linear address: " << line;
                // Ending exactly on the boundary is allowed: one byte at offset 0xFFFF gives
                // 0x10000, two bytes there would give 0x10001 and fail.
                EXPECT_LE(offset + b[0], 0x10000u) << "a record crosses 64 KiB: " << line;
                // emplace reports false when the address is already in the map, so a byte written
                // twice fails even if both values agree.
                for (unsigned i = 0; i < b[0]; ++i)
                    EXPECT_TRUE(memory.emplace(upper + offset + i, static_cast<uint8_t>(b[4 + i])).second);
            }
        } else {
            EXPECT_EQ(line[0], 'S');
            unsigned sum;
            const std::vector<unsigned> b = bytes_of(line.substr(2), &sum);
            EXPECT_EQ(sum, 0xFFu) << line;
            // An S-record's count covers everything after itself, address and checksum included,
            // so just the count byte is added.
            EXPECT_EQ(b[0] + 1, b.size()) << line;
            if (line[1] == '0') {
                // at has already moved past this line's LF, so it equals the line's length plus
                // one only when the line began at position 0.
                EXPECT_EQ(at, line.size() + 1) << "the header opens the text";
            } else if (line[1] == '7') {
                // Just S7 and S3 are accepted here, because the tests that use this reader build
                // their writers without a narrower address width.
                ended = true;
            } else {
                EXPECT_EQ(line[1], '3') << line;
                const uint64_t address = uint64_t{b[1]} << 24 | b[2] << 16 | b[3] << 8 | b[4];
                // Index 0 is the count and 1 to 4 are the address, so data starts at 5 and the
                // byte there belongs at address itself. The bound i + 1 leaves out the checksum at
                // the end.
                for (size_t i = 5; i + 1 < b.size(); ++i)
                    EXPECT_TRUE(memory.emplace(address + i - 5, static_cast<uint8_t>(b[i])).second);
            }
        }
    }
    EXPECT_TRUE(ended) << "no end record";
    return memory;
}

TEST(RecordText, RandomImagesReadBackAtTheirBase) {
    // A fixed seed makes each run try the same images and bases, so a failing round can be
    // repeated.
    std::mt19937 random(2126);
    for (int round = 0; round < 60; ++round) {
        for (FileFormat format : {FileFormat::IntelHex, FileFormat::SRecord}) {
            // About a third of the images are under 40 bytes, zero included; the others can reach
            // 199999 bytes and so span several 64 KiB segments.
            const size_t size = random() % 3 == 0 ? random() % 40 : random() % 200000;
            std::vector<uint8_t> image(size);
            for (uint8_t& b : image)
                b = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
            // Bases near 64 KiB boundaries and the top of the address space too.
            uint32_t base = static_cast<uint32_t>(random());
            // Starts up to 39 bytes below a 64 KiB boundary, so that the boundary falls within the
            // first records. If the upper half is zero, the subtraction wraps to the top of the
            // address space, and the clamp below pulls the base back where the image would not
            // fit.
            if (round % 3 == 0) base = (base & 0xFFFF0000) - static_cast<uint32_t>(random() % 40);
            // Puts the image's last byte at 0xFFFFFFFF. With size 0 the difference is 2^32, which
            // the cast turns into base 0.
            if (round % 5 == 0) base = static_cast<uint32_t>((uint64_t{1} << 32) - size);
            // The sum is taken in 64 bits because in 32 bits it would wrap and hide the overrun
            // this line looks for.
            if (uint64_t{base} + size > (uint64_t{1} << 32)) base = static_cast<uint32_t>((uint64_t{1} << 32) - size);
            SCOPED_TRACE(std::string(file_format_name(format)) + ", " + std::to_string(size) + " bytes at " +
                         std::to_string(base));

            RecordWriter writer(format, image.data(), image.size(), base);
            const std::string text = whole_text(writer, 1 << 20);
            EXPECT_EQ(writer.text_size(), text.size());
            // The smallest room and a rewind give the same text.
            writer.rewind();
            EXPECT_EQ(whole_text(writer, kLongestRecordLine), text);

            const std::map<uint64_t, uint8_t> memory = read_back(format, text);
            // This has to stop the test on a mismatch: the loop below indexes image by the number
            // of map entries and would run past its end if there were more.
            ASSERT_EQ(memory.size(), size);
            size_t i = 0;
            for (const auto& [address, value] : memory) {
                ASSERT_EQ(address, uint64_t{base} + i);
                ASSERT_EQ(value, image[i]) << "byte " << i;
                ++i;
            }
        }
    }
}

// Images of whole and partial sectors, some all 0xFF: with erased sectors
// left out, the text's size is known beforehand, and what it carries is every
// byte of every other sector, at its address.
TEST(RecordText, ErasedSectorsLeftOutLeaveEveryOtherByte) {
    std::mt19937 random(4096);
    for (int round = 0; round < 40; ++round) {
        for (FileFormat format : {FileFormat::IntelHex, FileFormat::SRecord}) {
            const size_t sectors = 1 + random() % 40;
            // Every fourth round cuts up to 3999 bytes off the last sector, which leaves at least
            // 97 of its 4096, so the size is not zero even with one sector.
            const size_t size = sectors * 4096 - (round % 4 == 3 ? random() % 4000 : 0);
            std::vector<uint8_t> image(size, 0xFF);
            for (size_t sector = 0; sector * 4096 < size; ++sector) {
                if (random() % 2 == 0) continue;  // erased
                const size_t end = std::min(size, (sector + 1) * 4096);
                // One byte that is not 0xFF keeps a sector.
                image[sector * 4096 + random() % (end - sector * 4096)] = static_cast<uint8_t>(random() % 255);
            }
            // The random base is a multiple of 16 and need not sit on a 4096-byte boundary, so
            // sectors here are counted from the image's start and not from address 0.
            const uint32_t base = round % 3 == 0 ? 0x11000000 : static_cast<uint32_t>(random() % 0x1000000) * 16;
            SCOPED_TRACE(std::string(file_format_name(format)) + ", " + std::to_string(size) + " bytes at " +
                         std::to_string(base));
            RecordWriter writer(format, image.data(), image.size(), base, true);
            const std::string text = whole_text(writer, 1 << 20);
            EXPECT_EQ(writer.text_size(), text.size());
            writer.rewind();
            EXPECT_EQ(whole_text(writer, kLongestRecordLine), text);

            const std::map<uint64_t, uint8_t> memory = read_back(format, text);
            // Worked out from the image itself, not from the choices made while filling it. A
            // short last sector counts as erased when the bytes it does have are all 0xFF.
            std::vector<bool> erased_sector;
            for (size_t first = 0; first < size; first += 4096)
                erased_sector.push_back(std::all_of(image.begin() + first, image.begin() + std::min(size, first + 4096),
                                                    [](uint8_t b) { return b == 0xFF; }));
            size_t kept = 0;
            for (size_t i = 0; i < size; ++i) {
                const auto found = memory.find(uint64_t{base} + i);
                if (erased_sector[i / 4096]) {
                    ASSERT_TRUE(found == memory.end()) << "an erased byte written at " << i;
                } else {
                    ASSERT_TRUE(found != memory.end()) << "byte " << i << " left out";
                    ASSERT_EQ(found->second, image[i]) << "byte " << i;
                    ++kept;
                }
            }
            // The loop looks up addresses inside the image only; equal counts show that the text
            // put nothing outside it.
            EXPECT_EQ(memory.size(), kept);
        }
    }
}

std::string contents_text(GeneratedContents& contents) {
    std::string text;
    std::vector<uint8_t> piece(GeneratedContents::kPieceRoom);
    for (size_t length; (length = contents.next(piece.data(), piece.size())) != 0;)
        text.append(reinterpret_cast<const char*>(piece.data()), length);
    return text;
}

TEST(RecordText, ContentsThatReleaseTheImageGiveTheSameText) {
    // Several release slices and a short last one, from an image buffer as
    // pack has it: the text made while the memory goes back is the text of a
    // copy that stays.
    std::mt19937 random(77);
    const size_t size = (size_t{13} << 20) + 5;
    std::vector<uint8_t> kept(size);
    for (uint8_t& b : kept)
        b = static_cast<uint8_t>(random());
    for (FileFormat format : {FileFormat::IntelHex, FileFormat::SRecord}) {
        SCOPED_TRACE(file_format_name(format));
        // Each format needs a new buffer filled from kept, since making the text gives the
        // buffer's memory back.
        ImageBuffer image(size);
        ASSERT_TRUE(image);
        std::copy(kept.begin(), kept.end(), image.data());
        RecordFileContents released(format, image.data(), size, 0x11000000, WrittenBytes::Released);
        // So the write knows not to begin it again.
        EXPECT_EQ(released.source_memory(), WrittenBytes::Released);
        const std::string text = contents_text(released);
        EXPECT_EQ(text.size(), released.size());
        EXPECT_EQ(text, text_of(format, kept, 0x11000000));
        // The bound is 12 MiB of the 13 MiB and 5 bytes, so the test does not ask for the tail to
        // be given back.
        EXPECT_GE(released.released(), size_t{12} << 20) << "the image's memory was not given back";
        // What has gone back cannot be made into text again.
        released.rewind();
        uint8_t piece[kLongestRecordLine];
        // The piece has room for the longest line, so zero here means a refusal and not a lack of
        // space.
        EXPECT_EQ(released.next(piece, sizeof piece), 0u);
    }
}

TEST(RecordText, ContentsThatKeepTheImageCanBeMadeTwice) {
    // WrittenBytes is not passed below, so this also fixes the default: the image is kept, and
    // rewind() can start the text again.
    const std::vector<uint8_t> image((size_t{9} << 20) + 3, 0x5A);
    RecordFileContents contents(FileFormat::IntelHex, image.data(), image.size(), 0);
    const std::string first = contents_text(contents);
    contents.rewind();
    EXPECT_EQ(contents_text(contents), first);
    EXPECT_EQ(contents.released(), 0u);
    EXPECT_EQ(contents.source_memory(), WrittenBytes::Kept);
}

TEST(RecordText, FormsAreNamed) {
    EXPECT_STREQ(image_file_form_name(ImageFileForm{}), "binary");
    EXPECT_STREQ(image_file_form_name(ImageFileForm{true, FileFormat::IntelHex, 0}), "Intel HEX");
    EXPECT_STREQ(image_file_form_name(ImageFileForm{true, FileFormat::SRecord, 0}), "S-record");
}

}  // namespace

}  // namespace vantrel
