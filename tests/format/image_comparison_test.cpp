// Two images compared: each difference named by the record's field or by the
// region of the layout it falls in, runs counted across windows, the bytes
// past the shorter image, and each image's digest from the same reading.
#include "format/image_comparison.h"
#include "support/crc32_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "format/layout.h"
#include "test_image.h"

namespace vantrel {

namespace {

// Builds pairs of images, runs compare_images over them and checks the differences it reports by
// record field, by region and by length. A test starts from demo_contents or from plain filled
// bytes, copies the image and changes chosen bytes, so the expected offsets and counts are known
// beforehand. region_map and differing_fields flatten a result into strings that are compared as
// whole lists, while region_at picks out one region so that its counters can be read. compare
// passes no ImagePairHash; the digest test calls compare_images itself to supply one.
ImageComparison compare(const Bytes& a, const Bytes& b) {
    MemoryBytes source_a(a.data(), a.size());
    MemoryBytes source_b(b.data(), b.size());
    return compare_images(source_a, source_b);
}

// The regions as "name@offset+length", A's part and B's part joined by "|"
// where they differ.
std::vector<std::string> region_map(const ImageComparison& comparison) {
    std::vector<std::string> map;
    for (const RegionComparison& region : comparison.regions) {
        std::string name = part_name(region.in_a);
        if (region.in_b != region.in_a) name += "|" + part_name(region.in_b);
        // Large enough for two 64-bit values: "@", 16 hex digits, "+", 16 more and the closing
        // zero take 35 characters.
        char where[40];
        std::snprintf(where, sizeof where, "@%llx+%llx", static_cast<unsigned long long>(region.offset),
                      static_cast<unsigned long long>(region.length));
        map.push_back(name + where);
    }
    return map;
}

// The region that holds `offset`, when both images call it `name`.
const RegionComparison* region_at(const ImageComparison& comparison, uint64_t offset, const std::string& name) {
    // The subtraction runs only once offset >= region.offset holds, so it cannot wrap. The first
    // region that holds the offset settles the answer: if its name is another, or A and B disagree
    // about it, the result is null and no later region is tried.
    for (const RegionComparison& region : comparison.regions)
        if (offset >= region.offset && offset - region.offset < region.length)
            return part_name(region.in_a) == name && region.in_a == region.in_b ? &region : nullptr;
    return nullptr;
}

// A field of a program entry gets its entry number in front, as in "1.SoftVer". An entry number of
// kParamUnitCount or more marks a field outside the entries, such as ParamCrc32, which keeps its
// bare name.
std::vector<std::string> differing_fields(const ImageComparison& comparison) {
    std::vector<std::string> names;
    for (const FieldDifference& field : comparison.fields)
        names.push_back((field.entry < kParamUnitCount ? std::to_string(field.entry) + "." : "") + field.name);
    return names;
}

TEST(ImageComparison, TheSameBytesAreIdenticalAndMappedByTheLayout) {
    const Bytes image = build_image(demo_contents());
    const Bytes copy = image;
    const ImageComparison comparison = compare(image, copy);
    EXPECT_TRUE(comparison.identical());
    EXPECT_TRUE(comparison.records_compared);
    EXPECT_TRUE(comparison.fields.empty());
    EXPECT_EQ(comparison.extra.image, 0);
    // Regions follow the areas of the layout, not the data in them: boot2 has 6000 bytes but its
    // region spans all 0x2000. The rest of APP1's last sector and the fill sectors after it are
    // one region here, 0x7e20 + 0x81e0 = 0x10000, where APP2 starts.
    const std::vector<std::string> expected = {
        "boot2@0+2000",   "boot message@2000+100",     "fill@2100+f00",   "entry 0 (APP1)@3000+4e20",
        "fill@7e20+81e0", "entry 1 (APP2)@10000+2710", "fill@12710+d8f0", "third image@20000+2000",
    };
    EXPECT_EQ(region_map(comparison), expected);
    for (const RegionComparison& region : comparison.regions)
        EXPECT_EQ(region.differing, 0u);
}

TEST(ImageComparison, OneByteIsFoundInItsRegionAndNoField) {
    const Bytes a = build_image(demo_contents());
    // The offsets sit on the edges of regions, where an error of one would name the neighbour:
    // APP1 has 0x4e20 bytes from 0x3000, so 0x7e1f is its last byte and 0x7e20 already counts as
    // fill.
    const struct {
        uint64_t offset;
        const char* region;
    } cases[] = {
        {0x0, "boot2"},
        {0x1fff, "boot2"},
        {0x2fff, "fill"},
        {0x3000, "entry 0 (APP1)"},
        {0x7e1f, "entry 0 (APP1)"},
        {0x7e20, "fill"},
        {0x1270f, "entry 1 (APP2)"},
        {0x20000, "third image"},
        {0x21fff, "third image"},
    };
    for (const auto& c : cases) {
        Bytes b = a;
        // XOR changes the byte whatever it held. The record is left alone, so even a change inside
        // a program makes no field differ: the stored ACheck is the same in both images.
        b[c.offset] ^= 0x01;
        const ImageComparison comparison = compare(a, b);
        EXPECT_FALSE(comparison.identical());
        EXPECT_TRUE(comparison.fields.empty());
        EXPECT_EQ(comparison.differing_bytes(), 1u);
        const RegionComparison* region = region_at(comparison, c.offset, c.region);
        ASSERT_NE(region, nullptr) << c.region;
        EXPECT_EQ(region->differing, 1u) << c.region << " at " << c.offset;
        EXPECT_EQ(region->first, c.offset);
        EXPECT_EQ(region->last, c.offset);
        ASSERT_EQ(region->ranges.size(), 1u);
        EXPECT_EQ(region->ranges[0].offset, c.offset);
        EXPECT_EQ(region->ranges[0].length, 1u);
    }
}

TEST(ImageComparison, AChangedFieldIsNamedWithBothValues) {
    const Bytes a = build_image(demo_contents());
    Bytes b = a;
    // edit_record also renews ParamCrc32 after the edit, which is why that field appears among the
    // differences although the lambda sets only SoftVer.
    edit_record(b, [](sBOOT_MESSAGE& record) { record.ParamUnit[1].SoftVer = 0x8001; });
    const ImageComparison comparison = compare(a, b);
    EXPECT_EQ(differing_fields(comparison), (std::vector<std::string>{"1.SoftVer", "ParamCrc32"}));
    const FieldDifference& soft_ver = comparison.fields[0];
    // Entry 1 starts 48 bytes into the record, after entry 0, and SoftVer stands 4 bytes into its
    // entry.
    EXPECT_EQ(soft_ver.offset, kBootMessageOffset + 48 + 4);
    EXPECT_EQ(soft_ver.a, kSoftVerFlag);
    EXPECT_EQ(soft_ver.b, 0x8001u);
    const RegionComparison* record = region_at(comparison, kBootMessageOffset, "boot message");
    ASSERT_NE(record, nullptr);
    // Only a lower bound can be given, because some bytes of the two checksums may happen to be
    // equal.
    EXPECT_GE(record->differing, 2u);  // one byte of SoftVer, up to four of ParamCrc32
    EXPECT_EQ(record->first, kBootMessageOffset + 48 + 4);
    EXPECT_GE(record->last, kBootMessageOffset + 240u);
    // The total equals the record's own count, so no other region may have contributed a
    // difference.
    EXPECT_EQ(comparison.differing_bytes(), record->differing);
}

TEST(ImageComparison, ALongerProgramShowsInItsFieldsAndWhereTheLayoutsPart) {
    ImageContents contents = demo_contents();
    const Bytes a = build_image(contents);
    // 20010 bytes still fit in APP1's five sectors (20480 bytes), so APP2 and the third image keep
    // their offsets and only the ten added bytes and the record change.
    contents.programs[0].bytes.resize(20010, 0x42);
    const Bytes b = build_image(contents);
    const ImageComparison comparison = compare(a, b);
    EXPECT_EQ(differing_fields(comparison), (std::vector<std::string>{"0.ACheck", "0.ALen", "ParamCrc32"}));
    // A region ends wherever either layout has a border. From 0x7e20 to 0x7e29 A has fill and B
    // has program bytes, so those ten bytes form a region of their own with both names, and fill
    // common to both resumes at 0x7e2a.
    const std::vector<std::string> expected = {
        "boot2@0+2000",
        "boot message@2000+100",
        "fill@2100+f00",
        "entry 0 (APP1)@3000+4e20",
        "fill|entry 0 (APP1)@7e20+a",
        "fill@7e2a+81d6",
        "entry 1 (APP2)@10000+2710",
        "fill@12710+d8f0",
        "third image@20000+2000",
    };
    EXPECT_EQ(region_map(comparison), expected);
    // All ten bytes differ, since the added 0x42 stands against 0xFF in A.
    EXPECT_EQ(comparison.regions[4].differing, 10u);
    EXPECT_EQ(comparison.regions[4].first, 0x7e20u);
    EXPECT_EQ(comparison.regions[4].last, 0x7e29u);
}

TEST(ImageComparison, BytesPastTheShorterImageAreCountedApart) {
    const Bytes a = build_image(demo_contents());
    Bytes erased = a;
    erased.resize(a.size() + 3 * kSectorSize, 0xFF);
    ImageComparison comparison = compare(a, erased);
    EXPECT_FALSE(comparison.identical());
    // Only offsets that both images have can count as differing; the added sectors show up in
    // extra alone, yet they are enough to make identical() false.
    EXPECT_EQ(comparison.differing_bytes(), 0u);
    EXPECT_EQ(comparison.extra.image, 'B');
    EXPECT_EQ(comparison.extra.offset, a.size());
    EXPECT_EQ(comparison.extra.length, 3u * kSectorSize);
    EXPECT_EQ(comparison.extra.not_ff, 0u);

    Bytes written = erased;
    written[a.size() + 5] = 0x00;
    written[a.size() + 9000] = 0x12;
    // The longer image is now passed first, so extra must name 'A'. Its offsets count from the
    // start of the file, not from the end of the shorter image.
    comparison = compare(written, a);
    EXPECT_EQ(comparison.extra.image, 'A');
    EXPECT_EQ(comparison.extra.not_ff, 2u);
    EXPECT_EQ(comparison.extra.first_not_ff, a.size() + 5);
    EXPECT_EQ(comparison.extra.last_not_ff, a.size() + 9000);

    // Cut inside the record: no field can be compared, the regions stop at
    // the shorter end.
    const Bytes cut(a.begin(), a.begin() + 0x2080);
    // The cut falls 0x80 bytes into the 0x100-byte record, so the record's region is reported with
    // just the 0x80 bytes both images have.
    comparison = compare(cut, a);
    EXPECT_FALSE(comparison.records_compared);
    EXPECT_EQ(region_map(comparison), (std::vector<std::string>{"boot2@0+2000", "boot message@2000+80"}));
    EXPECT_EQ(comparison.extra.length, a.size() - 0x2080);
}

TEST(ImageComparison, RunsAreListedUpToALimitAndJoinAcrossWindows) {
    // A third image that spans several windows: no record programs, raw data
    // from 0x3000 on.
    const size_t size = 3 * ByteSource::kLargestView;
    // The record area is all 0xFF in both images, so it describes no program, and everything from
    // kApp1Offset on is one region, the third image.
    Bytes a(size, 0xFF);
    std::fill(a.begin() + kApp1Offset, a.end(), 0x00);
    Bytes b = a;
    const uint64_t across = ByteSource::kLargestView - 2;
    // The run covers the last 2 bytes of the first window and the first 3 of the second. It must
    // come out as one range of 5, not as ranges of 2 and 3.
    for (uint64_t at = across; at < across + 5; ++at)
        b[at] = 0x11;  // one run of 5 over a window's edge
    // An equal byte lies between neighbours, so these are four separate runs of one byte each.
    const uint64_t singles[] = {0x200000, 0x200002, 0x200004, 0x200006};
    for (uint64_t at : singles)
        b[at] = 0x22;
    // A run that is still open when the data ends must be closed and counted too.
    b[size - 1] = 0x33;
    const ImageComparison comparison = compare(a, b);
    const RegionComparison* third = region_at(comparison, kApp1Offset, "third image");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->differing, 5u + 4u + 1u);
    EXPECT_EQ(third->first, across);
    EXPECT_EQ(third->last, size - 1);
    // There are six runs: the one across the edge, four singles and the last byte. Four are listed
    // and two are only counted in more_ranges, while differing, first and last still take in all
    // six.
    ASSERT_EQ(third->ranges.size(), kListedRanges);
    EXPECT_EQ(third->ranges[0].offset, across);
    EXPECT_EQ(third->ranges[0].length, 5u);
    EXPECT_EQ(third->ranges[1].offset, singles[0]);
    EXPECT_EQ(third->ranges[3].offset, singles[2]);
    EXPECT_EQ(third->more_ranges, 2u);  // singles[3] and the last byte
}

TEST(ImageComparison, EachDigestCoversItsWholeImage) {
    // Windows alike are hashed once for both: images alike throughout, alike
    // for several windows and then not, and one longer than the other.
    const Bytes a = build_image(demo_contents());
    Bytes large = a;
    // The odd 7 bytes leave the last window partly filled, so the digest also has to cover a short
    // final piece.
    large.resize(a.size() + (size_t{3} << 20) + 7, 0x5A);
    // Takes its bytes by value, so the image passed in stays unchanged and can serve as the other
    // half of the pair.
    const auto changed = [](Bytes bytes, size_t at) {
        bytes[at] ^= 0xFF;
        return bytes;
    };
    Bytes longer = a;
    longer.resize(a.size() + 100, 0x5A);
    const struct {
        const char* what;
        Bytes x, y;
    } cases[] = {
        {"the same", a, a},
        {"APP1's first byte", a, changed(a, 0x3000)},
        {"the last byte of several windows", large, changed(large, large.size() - 1)},
        {"B longer", changed(a, 0x3000), longer},
        {"A longer", longer, a},
    };
    // The reference digest hashes the image in a single update, with no windows and no sharing
    // between the two images.
    const auto digest_of = [](const Bytes& bytes) {
        Sha256 hash;
        hash.update(bytes.data(), bytes.size());
        return sha256_hex(hash.finish());
    };
    for (const auto& c : cases) {
        for (const auto where : {ImagePairHash::Where::SameThread, ImagePairHash::Where::OwnThread}) {
            SCOPED_TRACE(c.what);
            MemoryBytes source_x(c.x.data(), c.x.size()), source_y(c.y.data(), c.y.size());
            // Each run needs a fresh ImagePairHash: compare_images feeds it while it reads, and
            // finish then closes both digests. The comparison's own result is dropped.
            ImagePairHash hashes(where);
            compare_images(source_x, source_y, &hashes);
            const ImagePairHash::Digests digests = hashes.finish();
            EXPECT_EQ(sha256_hex(digests.a.sha256), digest_of(c.x));
            EXPECT_EQ(sha256_hex(digests.b.sha256), digest_of(c.y));
            EXPECT_EQ(digests.a.crc32, crc32_bytewise(0, c.x.data(), static_cast<uint32_t>(c.x.size())));
            EXPECT_EQ(digests.b.size, c.y.size());
        }
    }
}

}  // namespace

}  // namespace vantrel
