// An image held as its records: every window read from it is the window of
// the image the records describe, wherever it starts and in whatever order
// the records come; what no record covers is erased flash.
#include "format/record_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "format/record_text.h"

namespace vantrel {

namespace {

// An image with runs of data and whole erased sectors between them.
std::vector<uint8_t> sample_image(std::mt19937& random, size_t size = 600 * 1024) {
    std::vector<uint8_t> image(size);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    // Sectors past the end are skipped: 100 KiB is 25 sectors, so only 3, 4 and 5 are erased
    // there. The last sector holds data at both sizes in use, so the records reach the image's
    // end.
    for (size_t sector : {3, 4, 5, 60, 100, 101})
        if ((sector + 1) * 4096 <= size) std::fill_n(image.begin() + sector * 4096, 4096, 0xFF);
    return image;
}

std::string records_of(FileFormat format, const std::vector<uint8_t>& image, uint32_t base) {
    RecordWriter writer(format, image.data(), image.size(), base, true);
    // The full length is asked for before anything is written, and the copy below has no bounds
    // check: the pieces must add up to exactly this size.
    std::string text(writer.text_size(), '\0');
    // 64 KiB is far less than the text of the images used here, so the writer has to resume over
    // many calls; a length of 0 ends the loop.
    std::vector<uint8_t> piece(1 << 16);
    size_t at = 0;
    for (size_t length; (length = writer.write(piece.data(), piece.size())) != 0; at += length)
        std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(length), text.begin() + at);
    return text;
}

void expect_windows(RecordImage& held, const std::vector<uint8_t>& image, std::mt19937& random) {
    // A differing size stops here, before the loops use the expected image's size to ask for
    // windows. The stop leaves only this helper, not the test that called it. The image must not
    // be empty, since the random windows take a remainder by its size.
    ASSERT_EQ(held.size(), image.size());
    // Front to back in windows of every size, then anywhere.
    for (size_t window : {size_t{1} << 20, size_t{4096}, size_t{777}})
        for (size_t at = 0; at < image.size(); at += window) {
            // The last window is cut to what is left: of 102400 bytes in steps of 777, the one at
            // 101787 has 613.
            const size_t length = std::min(window, image.size() - at);
            const uint8_t* bytes = held.view(at, length);
            ASSERT_TRUE(std::equal(bytes, bytes + length, image.begin() + static_cast<std::ptrdiff_t>(at)))
                << "window at " << at << " of " << length;
        }
    // These windows jump back as well as forward. The length is at least 1 and ends within the
    // image, and at up to 200000 bytes it can span dozens of sectors, erased ones among them.
    for (int k = 0; k < 200; ++k) {
        const size_t at = random() % image.size();
        const size_t length = 1 + random() % std::min<size_t>(image.size() - at, 200000);
        const uint8_t* bytes = held.view(at, length);
        ASSERT_TRUE(std::equal(bytes, bytes + length, image.begin() + static_cast<std::ptrdiff_t>(at)))
            << "window at " << at << " of " << length;
    }
    // A view hands back only a pointer, so a failure on the way is asked for separately, after all
    // the windows.
    EXPECT_FALSE(held.failed());
}

TEST(RecordImage, EveryWindowIsTheImagesWindow) {
    std::mt19937 random(11);
    const std::vector<uint8_t> image = sample_image(random);
    for (FileFormat format : {FileFormat::IntelHex, FileFormat::SRecord}) {
        SCOPED_TRACE(file_format_name(format));
        const std::string text = records_of(format, image, 0x11000000);
        MemoryBytes source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        RecordImage held;
        InputFault fault;
        ASSERT_TRUE(held.open(source, format, true, 0x11000000, fault)) << describe_fault(fault);
        EXPECT_EQ(held.base(), 0x11000000u);
        expect_windows(held, image, random);
        // The erased sectors left out are known without a look.
        EXPECT_EQ(held.erased_until(3 * 4096), 6 * 4096u);
        // Inside data the answer is the offset asked about, here 24581, meaning that no erased
        // bytes follow.
        EXPECT_EQ(held.erased_until(6 * 4096 + 5), 6 * 4096 + 5u);
    }
}

TEST(RecordImage, RecordsInAnyOrderGiveTheSameImage) {
    std::mt19937 random(12);
    const std::vector<uint8_t> image = sample_image(random, 100 * 1024);
    // Intel HEX would not stand the shuffle: its data lines hold 16 address bits and depend on the
    // upper-address record before them.
    const std::string text = records_of(FileFormat::SRecord, image, 0);
    // S3 records carry whole addresses: the data lines shuffled, header first and end last.
    std::vector<std::string> lines;
    // Each piece keeps its LF, so the lines can be joined again in any order. The text must end in
    // LF: without one, find gives npos and the next start would wrap to 0.
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at + 1));
    }
    std::shuffle(lines.begin() + 1, lines.end() - 1, random);
    std::string shuffled;
    for (const std::string& line : lines) shuffled += line;
    MemoryBytes source(reinterpret_cast<const uint8_t*>(shuffled.data()), shuffled.size());
    RecordImage held;
    InputFault fault;
    ASSERT_TRUE(held.open(source, FileFormat::SRecord, false, 0, fault)) << describe_fault(fault);
    EXPECT_EQ(held.base(), 0u);
    expect_windows(held, image, random);
}

TEST(RecordImage, RecordsFarApartTakeNoMemoryForTheSpanBetween) {
    // Sixteen bytes of 0x22 at address 0, then upper half 0x7FFF with offset 0xFFE0: sixteen bytes
    // of 0x11 at 0x7FFFFFE0. The image therefore ends at 0x7FFFFFF0, just under 2 GiB.
    const std::string text =
        ":020000040000FA\n:1000000022222222222222222222222222222222D0\n"
        ":020000047FFF7C\n:10FFE0001111111111111111111111111111111101\n:00000001FF\n";
    MemoryBytes source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    RecordImage held;
    InputFault fault;
    ASSERT_TRUE(held.open(source, FileFormat::IntelHex, false, 0, fault)) << describe_fault(fault);
    EXPECT_EQ(held.size(), 0x7FFFFFF0u);
    EXPECT_EQ(held.erased_until(0x10), 0x7FFFFFE0u);
    // The window starts two bytes before the second record, so index 2 is its first byte and index
    // 1 is still erased flash.
    EXPECT_EQ(held.view(0x7FFFFFE0 - 2, 3)[2], 0x11);
    EXPECT_EQ(held.view(0x7FFFFFE0 - 2, 3)[1], 0xFF);
    ASSERT_EQ(held.runs().size(), 2u);
    // Byte 0 may move down to a lower base; not so far that the image would
    // be larger than the layout can count.
    EXPECT_TRUE(held.move_base(0));  // already there
    // A second image opened from the same source, this time with its base given as 0. Moving byte
    // 0 up to 0x10 would leave the first record below it, so the move is refused.
    RecordImage above;
    ASSERT_TRUE(above.open(source, FileFormat::IntelHex, true, 0, fault));
    EXPECT_FALSE(above.move_base(0x10)) << "byte 0 above the lowest address";
}

TEST(RecordImage, MalformedRecordsAndDataBelowTheBaseAreFaultsOfTheirLine) {
    // The upper half 0x1100 and offset 0x0010 put the four bytes at 0x11000010, 0xF0 below the
    // base given to open. The checksums are right, so the base alone causes the refusal.
    const std::string text = ":020000041100E9\n:040010001122334442\n:00000001FF\n";
    MemoryBytes source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    RecordImage held;
    InputFault fault;
    EXPECT_FALSE(held.open(source, FileFormat::IntelHex, true, 0x11000100, fault));
    EXPECT_EQ(describe_fault(fault), "line 2: data at 0x11000010 lies below the base 0x11000100");
    // The record's bytes 04 00 10 00 11 22 33 44 add up to 0xBE, whose two's complement is 0x42;
    // the line ends in 43 instead.
    const std::string damaged = ":040010001122334443\n:00000001FF\n";
    MemoryBytes damaged_source(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size());
    RecordImage refused;
    EXPECT_FALSE(refused.open(damaged_source, FileFormat::IntelHex, false, 0, fault));
    EXPECT_EQ(describe_fault(fault), "line 1: the checksum is 0x43, the record's bytes give 0x42");
}

}  // namespace

namespace {

// Sectors inside the parts that no record touches: the sample image's erased
// sectors 3-5, 60 and 100-101 are left out of its records.
TEST(RecordImage, SectorsNoRecordCoversInsideThePartsAreJoinedIntoStretches) {
    std::mt19937 random(5);
    const std::vector<uint8_t> image = sample_image(random);
    const std::string text = records_of(FileFormat::IntelHex, image, 0);
    MemoryBytes source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    RecordImage held;
    InputFault fault;
    ASSERT_TRUE(held.open(source, FileFormat::IntelHex, true, 0, fault)) << describe_fault(fault);
    using Runs = std::vector<RecordImage::Run>;
    // Turns sector numbers into a run in bytes: sectors(3, 3) is offset 12288, length 12288.
    const auto sectors = [](uint64_t first, uint64_t count) { return RecordImage::Run{first * 4096, count * 4096}; };
    // Parts may start and end anywhere, but the answer comes in whole sectors: one byte at the end
    // of sector 5 yields all of sector 5, yet not 3 and 4, which the part does not touch. Parts
    // touching sectors 100 and 101 give one run of two, as the sectors adjoin.
    const struct {
        const char* what;
        Runs parts;
        Runs uncovered;
    } cases[] = {
        {"no part", {}, {}},
        {"a part over covered sectors only", {{0, 3 * 4096}}, {}},
        {"one byte of a left-out sector", {{5 * 4096 + 4095, 1}}, {sectors(5, 1)}},
        {"a part over three left-out sectors and more", {{2 * 4096 + 100, 5 * 4096}}, {sectors(3, 3)}},
        {"parts over apart stretches", {{0, 64 * 4096}, {99 * 4096, 4 * 4096}},
         {sectors(3, 3), sectors(60, 1), sectors(100, 2)}},
        {"two parts over one stretch are joined", {{100 * 4096, 10}, {101 * 4096 + 10, 10}}, {sectors(100, 2)}},
        {"an empty part", {{3 * 4096, 0}}, {}},
    };
    for (const auto& c : cases) {
        const Runs found = held.sectors_no_record_covers(c.parts);
        // Must stop on a mismatch, since the loop below indexes the expected runs by the number
        // found.
        ASSERT_EQ(found.size(), c.uncovered.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].offset, c.uncovered[i].offset) << c.what;
            EXPECT_EQ(found[i].length, c.uncovered[i].length) << c.what;
        }
    }
}

}  // namespace

}  // namespace vantrel
