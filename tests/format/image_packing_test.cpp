// The packing core on buffers in memory: each program's entry, the 0xFF
// background, and whole images finished from inputs laid in place.
#include "format/image_packing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "format/xip_words.h"
#include "support/crc32.h"
#include "test_image.h"

namespace vantrel {

namespace {

// The version flag needs two things at once: a status above 1 when read as a signed byte, and an
// XIP load address. Status -68 shows why the sign matters: as an unsigned byte it would be 188 and
// would set the flag, while here it must give ActiveAStat with SoftVer 0. Every status but 0 in
// the table gives ActiveAStat, so negative statuses count as active.
TEST(ProgramEntry, StatusAndVersionFlag) {
    const struct {
        int8_t status;
        uint32_t address;
        uint32_t Status, SoftVer;
    } cases[] = {
        {1, 0x11003000, ActiveAStat, 0},
        {2, 0x11003000, ActiveAStat, kSoftVerFlag},
        {127, 0x11003000, ActiveAStat, kSoftVerFlag},
        {-1, 0x11003000, ActiveAStat, 0},  // ff: active, but not greater than 1
        {-128, 0x11003000, ActiveAStat, 0},
        {0, 0x11003000, eInvalidStat, 0},
        {2, 0x10000000, ActiveAStat, 0},  // non-XIP never carries the flag
        {-68, 0x11010000, ActiveAStat, 0},
    };
    for (const auto& c : cases) {
        // Offset and length are the same for each case because neither may influence Status or
        // SoftVer; they only have to come through unchanged.
        const ProgramEntry e = program_entry(c.status, c.address, 0x3000, 20000);
        EXPECT_EQ(e.Status, c.Status) << int(c.status);
        EXPECT_EQ(e.SoftVer, c.SoftVer) << int(c.status) << " at " << std::hex << c.address;
        EXPECT_EQ(e.AAddr, 0x3000u);
        EXPECT_EQ(e.ALen, 20000u);
        EXPECT_EQ(e.ALoadAddr, c.address);
    }
}

TEST(FillOutside, LeavesInputSpansAndFillsTheRest) {
    // The buffer starts at 0x00, so a byte the fill wrote (0xFF) can be told from one it left
    // alone.
    std::vector<uint8_t> image(40, 0x00);
    // The empty span at 10 shares its offset with the five-byte span after it, as an input of no
    // bytes would. It must protect nothing and must not upset the gaps around it: bytes 3-9 and
    // 15-29 are filled, and the last span ends exactly at 40, so nothing follows it.
    const ImageSpan spans[] = {{0, 3}, {10, 0}, {10, 5}, {30, 10}};
    fill_outside(image.data(), image.size(), spans, 4);
    for (size_t i = 0; i < image.size(); ++i) {
        const bool inside = i < 3 || (i >= 10 && i < 15) || i >= 30;
        EXPECT_EQ(image[i], inside ? 0x00 : 0xFF) << "byte " << i;
    }
}

TEST(FillOutside, NoSpansFillsEverything) {
    std::vector<uint8_t> image(17, 0x00);
    // With a count of 0 the span pointer may be null.
    fill_outside(image.data(), image.size(), nullptr, 0);
    EXPECT_EQ(image, std::vector<uint8_t>(17, 0xFF));
}

// What a packer does around the core: plan, lay the background, put every
// input at its span, finish.
struct Packed {
    bool finished = false;
    std::string error;
    Bytes image;
    sBOOT_MESSAGE record = {};
};

// The bin_size fields are overwritten from the buffers, so a test sets only the load addresses and
// two_programs in `sizes`.
Packed pack(const Bytes& boot2, const Bytes& app1, const Bytes& app2, const Bytes& third, LayoutInput sizes,
            ProgramStatuses statuses) {
    sizes.bin_size0 = static_cast<uint32_t>(boot2.size());
    sizes.bin_size1 = static_cast<uint32_t>(app1.size());
    sizes.bin_size2 = static_cast<uint32_t>(app2.size());
    sizes.bin_size3 = static_cast<uint32_t>(third.size());
    const LayoutPlan plan = plan_layout(sizes);
    Packed out;
    // A plan that was not accepted leaves the image empty, and finish_image is still called, so
    // its refusal reaches the test through `finished` and `error`. The 0x00 start makes any byte
    // that fill_outside misses visible.
    out.image.assign(plan.verdict == LayoutVerdict::Accepted ? plan.all_size : 0, 0x00);
    const InputSpans spans = input_spans(sizes, plan);
    fill_outside(out.image.data(), out.image.size(), spans.span, spans.count);
    // The order must match the spans that input_spans returns, since the loop pairs the two by
    // index.
    const Bytes* inputs[] = {&boot2, &app1, &app2, &third};
    // An empty input is passed over because its data() may be null, which memcpy does not accept
    // even for a length of 0.
    for (size_t i = 0; i < spans.count && !out.image.empty(); ++i)
        if (!inputs[i]->empty())
            std::memcpy(out.image.data() + spans.span[i].offset, inputs[i]->data(), inputs[i]->size());
    out.finished = finish_image(sizes, plan, statuses, out.image.data(), out.image.size(), out.record, &out.error);
    return out;
}

TEST(FinishImage, TheTwoProgramRunMatchesAnImageLaidOutByHand) {
    const ImageContents demo = demo_contents();
    LayoutInput sizes = {};
    sizes.laod_addr1 = 0x11003000;
    sizes.laod_addr2 = 0x11010000;
    sizes.laod_addr3 = 0x11020000;
    // With both programs in use, the XIP addresses turn into image offsets by taking off
    // 0x11000000: APP2 at 0x11010000 lands at 0x10000, the value AAddr is checked against below.
    sizes.two_programs = true;
    // APP2's status 2 on an XIP address sets the version flag.
    const Packed packed = pack(demo.boot2, demo.programs[0].bytes, demo.programs[1].bytes, demo.third, sizes, {1, 2});
    ASSERT_TRUE(packed.finished) << packed.error;
    EXPECT_EQ(packed.image.size(), 0x22000u);
    EXPECT_TRUE(packed.image == build_image(demo)) << "the finished image differs from the one laid out by hand";

    // The record came back to the caller as well as into the image.
    const sBOOT_MESSAGE stored = parse_boot_message(packed.image.data() + kBootMessageOffset);
    EXPECT_EQ(std::memcmp(&stored, &packed.record, sizeof stored), 0);
    EXPECT_EQ(packed.record.ParamUnit[1].AAddr, 0x10000u);
    EXPECT_EQ(packed.record.ParamUnit[1].SoftVer, kSoftVerFlag);
    EXPECT_EQ(packed.record.ParamCrc32, boot_message_checksum(packed.record));
}

TEST(FinishImage, XipWordsAreReversedBeforeTheChecksumAndTheTailStays) {
    // Ten bytes make two whole words and a tail of two. 1 2 3 4 becomes 4 3 2 1, 5 6 7 8 becomes 8
    // 7 6 5, and 9 10 keeps its order because it does not fill a word.
    const Bytes app1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    LayoutInput sizes = {};
    sizes.laod_addr1 = 0x11003000;
    const Packed packed = pack({}, app1, {}, {}, sizes, {1, 0});
    ASSERT_TRUE(packed.finished) << packed.error;
    const Bytes stored(packed.image.begin() + 0x3000, packed.image.begin() + 0x3000 + 10);
    EXPECT_EQ(stored, (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 9, 10}));
    // The checksum covers the bytes as stored. Computing it before the words are reversed would
    // give the value for the input's order and fail here.
    EXPECT_EQ(packed.record.ParamUnit[0].ACheck, get_crc32(0, stored.data(), 10));
    // The program ends at 0x300A and the image is carried on to the next 4 KiB boundary, 0x4000;
    // the loop checks that this stretch is all fill.
    EXPECT_EQ(packed.image.size(), 0x4000u);
    for (size_t i = 0x300A; i < 0x4000; ++i)
        ASSERT_EQ(packed.image[i], 0xFF) << "byte " << i;
}

TEST(FinishImage, NonXipProgramsAndTheThirdImageAreStoredAsRead) {
    // The lengths decide the offsets checked below: 5000 bytes from 0x3000 end at 0x4388, so APP2
    // starts at the next 4 KiB boundary, 0x5000; its 300 bytes end at 0x512C, which puts the next
    // free boundary at 0x6000.
    const Bytes app1 = pattern_bytes(5000, 7), app2 = pattern_bytes(300, 8), third = pattern_bytes(99, 9);
    LayoutInput sizes = {};
    sizes.laod_addr1 = 0x10000000;
    sizes.laod_addr2 = 0x20000000 - 0x11000000;  // non-XIP
    sizes.laod_addr3 = 0x11000000 + 0x6000;      // XIP, right after APP2
    sizes.two_programs = true;
    const Packed packed = pack({0xAA}, app1, app2, third, sizes, {0, -1});
    ASSERT_TRUE(packed.finished) << packed.error;
    EXPECT_TRUE(std::equal(app1.begin(), app1.end(), packed.image.begin() + 0x3000));
    EXPECT_TRUE(std::equal(app2.begin(), app2.end(), packed.image.begin() + 0x5000));
    // The third image has an XIP address and is still stored unreversed: the word reversal applies
    // to programs only.
    EXPECT_TRUE(std::equal(third.begin(), third.end(), packed.image.begin() + 0x6000));
    EXPECT_EQ(packed.record.ParamUnit[0].Status, eInvalidStat);
    EXPECT_EQ(packed.record.ParamUnit[1].Status, ActiveAStat);
    EXPECT_EQ(packed.record.ParamUnit[1].ACheck, get_crc32(0, app2.data(), 300));
}

TEST(FinishImage, OneProgramLeavesEntryOneEmpty) {
    LayoutInput sizes = {};
    sizes.laod_addr1 = 0x11003000;
    sizes.laod_addr2 = 0x11010000;  // not used with one program
    // APP2's 50 bytes are handed in on purpose. With two_programs false they must leave no trace,
    // neither in the record nor in the image size, which stays at the 0x4000 that APP1 alone
    // needs.
    const Packed packed = pack(pattern_bytes(100, 1), pattern_bytes(257, 2), pattern_bytes(50, 3), {}, sizes, {1, 1});
    ASSERT_TRUE(packed.finished) << packed.error;
    for (size_t i = 48; i < 240; ++i)
        ASSERT_EQ(packed.image[0x2000 + i], 0) << "record byte " << i;
    EXPECT_EQ(packed.image.size(), 0x4000u);
}

TEST(FinishImage, RefusesAPlanThatWasNotAcceptedOrABufferOfTheWrongSize) {
    LayoutInput sizes = {};
    sizes.bin_size1 = 100;
    sizes.laod_addr1 = 0x11004000;  // XIP APP1 must be at 0x11003000
    const LayoutPlan rejected = plan_layout(sizes);
    // 0x4000 bytes is the right size for 100 bytes at 0x3000, so the first refusal can come only
    // from the plan. The 0x5A pattern shows that a refusal comes before anything is written to the
    // buffer.
    Bytes image(0x4000, 0x5A);
    sBOOT_MESSAGE record = {};
    std::string error;
    EXPECT_FALSE(finish_image(sizes, rejected, {1, 1}, image.data(), image.size(), record, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(image, Bytes(0x4000, 0x5A));

    sizes.laod_addr1 = 0x11003000;
    const LayoutPlan accepted = plan_layout(sizes);
    // Cleared so that the text checked next can come only from the second refusal.
    error.clear();
    // One byte short of the planned size is enough to be refused; the plan itself is now an
    // accepted one.
    EXPECT_FALSE(finish_image(sizes, accepted, {1, 1}, image.data(), image.size() - 1, record, &error));
    EXPECT_NE(error.find("bytes"), std::string::npos) << error;
    EXPECT_EQ(image, Bytes(0x4000, 0x5A));
}

}  // namespace

}  // namespace vantrel
