// The inspector's report as a picture: the image's regions stacked from offset
// 0 to its end as an SVG drawing, each named, with verdicts and problems marked.
#include "report/inspection_svg.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "format/layout.h"
#include "report/shown_text.h"
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

namespace {

// ---- Geometry, in SVG user units (pixels) ---------------------------------

constexpr int kNarrowest = 760;
constexpr int kMargin = 20;
constexpr int kProblemLeft = 136;   // a listed problem's message
constexpr int kMapTop = 78;         // the top of the first region
// The drawing can grow taller than this, since a region whose share is smaller than its label
// takes the label's height instead.
constexpr int kScaledHeight = 480;  // the whole image, were every region above its minimum
constexpr int kLineHeight = 16;     // one line of label text
constexpr int kRegionPadding = 8;   // above and below a region's label lines
constexpr int kOffsetRight = 100;   // offsets are right-aligned here
constexpr int kBarLeft = 110;
constexpr int kBarWidth = 190;
// The bar ends at 110 + 190 = 300, so a marker of radius 8 centred at 316 covers 308 to 324 and
// stays clear of both the bar and the labels, which start at 334.
constexpr int kMarkerX = kBarLeft + kBarWidth + 16;  // the centre of a problem's marker
constexpr int kMarkerRadius = 8;
constexpr int kLabelLeft = kMarkerX + 18;
// What a character of label text takes, at most, in the fonts named below;
// the drawing is made wide enough for its longest line.
constexpr int kCharacterWidthTenths = 76;

// ---- Colours ----------------------------------------------------------------

constexpr char kInk[] = "#1f2328";
constexpr char kMutedInk[] = "#57606a";
constexpr char kProblemInk[] = "#c62828";
constexpr char kValidInk[] = "#2e7d32";

// Both members point at string literals, so a style can be copied freely into a DrawnRegion.
struct RegionStyle {
    const char* fill;
    const char* stroke;
};

constexpr RegionStyle kBoot2Style = {"#4e79a7", "#2f4f73"};
constexpr RegionStyle kBootMessageStyle = {"#9c6ade", "#6a3fb0"};
constexpr RegionStyle kValidProgramStyle = {"#59a14f", "#3b7234"};
constexpr RegionStyle kInvalidProgramStyle = {"#e15759", "#a1282a"};
constexpr RegionStyle kUncheckedProgramStyle = {"#edc948", "#a88a1c"};
constexpr RegionStyle kFillStyle = {"#eef1f4", "#c4cad1"};
constexpr RegionStyle kThirdImageStyle = {"#76b7b2", "#4a8a85"};
constexpr RegionStyle kStrayDataStyle = {"#ff9da7", "#c62828"};

// ---- Words --------------------------------------------------------------------

std::string checksum_words(const char* name, const ChecksumCheck& check) {
    std::string words = std::string(name) + " " + hex32(check.stored) + " ";
    // Tested before valid(), so that a checksum whose bytes are missing reads as not checked
    // instead of as a verdict on data nobody could sum.
    if (!check.computable) return words + "not checked (its bytes run past the end of the file)";
    if (check.valid()) return words + "valid";
    return words + "invalid, computed " + hex32(check.computed);
}

// The reference points into `report`. An entry index outside the report's entries makes at() throw
// std::out_of_range, and a slot other than 'B' gives the A copy.
const ProgramCopy& copy_of(const ImageReport& report, const Region& region) {
    const EntryReport& entry = report.entries.at(region.entry);
    return region.slot == 'B' ? entry.b : entry.a;
}

// ---- One region as drawn ------------------------------------------------------

struct DrawnRegion {
    // Points into report.regions, so the report must outlive the drawing's list.
    const Region* region;
    // Written into the class attribute without escaping, so it must stay a plain word.
    std::string kind;    // the class the drawing gives it
    std::string name;    // the label's first line
    // Whether this is empty decides the region's minimum height, and whether a second line is
    // drawn at all.
    std::string detail;  // its second line, or empty
    RegionStyle style;
    // The region's bytes that the file really holds. Heights, marker places and the free total use
    // this, while data-length shows the region's full length.
    uint64_t length_in_file;
    // Set by render_svg once all regions are described, because a region's top depends on the
    // heights of those before it.
    int top = 0;
    int height = 0;
    bool has_problem = false;
};

DrawnRegion describe(const ImageReport& report, const Region& region) {
    DrawnRegion drawn{&region, "", "", "", kFillStyle, 0};
    // The comparison keeps the unsigned subtraction from wrapping when a region starts at or past
    // the end. With a file of 0x1800 bytes, a region at 0x1000 of length 0x1000 has 0x800 bytes in
    // the file.
    const uint64_t in_file = region.offset < report.file_size ? report.file_size - region.offset : 0;
    drawn.length_in_file = std::min(region.length, in_file);
    const std::string size = count_of(region.length, "byte");
    switch (region.kind) {
    case RegionKind::Boot2:
        // This replaces the whole struct, so the length worked out above has to be passed in
        // again. It is read before the assignment takes place.
        drawn = {&region, "boot2", "boot2", size + " up to its last byte that is not 0xFF", kBoot2Style,
                 drawn.length_in_file};
        break;
    case RegionKind::BootMessage:
        drawn.kind = "boot-message";
        drawn.name = "boot message";
        drawn.style = kBootMessageStyle;
        // Without a complete record there is no checksum to judge, so the size stands in its
        // place.
        drawn.detail = report.has_boot_message ? checksum_words("ParamCrc32", report.param_crc)
                                               : size + ", cut short by the end of the file";
        break;
    case RegionKind::Program: {
        const ProgramCopy& copy = copy_of(report, region);
        drawn.kind = "program";
        drawn.name = entry_label(region.entry) + (region.slot == 'B' ? ", B copy" : "");
        drawn.detail = "load " + hex32(copy.load_address) + (copy.xip ? " XIP" : " not XIP") + ", " + size + " in " +
                       count_of(region.sectors, "sector") + ", " +
                       checksum_words(region.slot == 'B' ? "BCheck" : "ACheck", copy.check);
        if (drawn.length_in_file < region.length) drawn.detail += ", runs past the end of the file";
        // Same order as in checksum_words, so that the colour and the words agree: uncomputable
        // first, then valid, then invalid.
        drawn.style = !copy.check.computable ? kUncheckedProgramStyle
                      : copy.check.valid()   ? kValidProgramStyle
                                             : kInvalidProgramStyle;
        break;
    }
    case RegionKind::Fill: {
        drawn.kind = "fill";
        // Whole sectors of 0xFF are flash another image could take; the
        // rest of a sector is only its fill.
        const bool whole_sectors = region.offset % kSectorSize == 0 && region.length % kSectorSize == 0;
        // The size goes into the name and `detail` stays empty, so a fill needs just one line of
        // label.
        drawn.name = whole_sectors ? "0xFF, free: " + count_of(region.length / kSectorSize, "sector") + " (" +
                                         size + ")"
                                   : "0xFF fill (" + size + ")";
        break;
    }
    case RegionKind::ThirdImage:
        drawn.kind = "third-image";
        drawn.name = "third image";
        // Adding the offset to kXipBase takes the image's byte 0 to be the first byte of flash.
        drawn.detail = size + ", seen at " + hex32(kXipBase + region.offset) + ", not in the boot message";
        drawn.style = kThirdImageStyle;
        break;
    case RegionKind::StrayData:
        drawn.kind = "stray-data";
        drawn.name = "data where the layout has 0xFF";
        drawn.detail = size;
        drawn.style = kStrayDataStyle;
        break;
    }
    // A kind without a case above would come out in the fill style with no name.
    return drawn;
}

// The region in which `offset` shows: the last one that starts at or before
// it, so that an offset past the end falls into the last region.
size_t region_at(const std::vector<DrawnRegion>& drawn, uint64_t offset) {
    // Relies on the regions being in ascending order of offset. With starts 0, 256 and 4096,
    // offset 300 gives index 1 and 9000 gives 2. An empty list also gives 0, so the caller must
    // check for that before indexing.
    size_t found = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i].region->offset <= offset) found = i;
    return found;
}

// The width a line of `text` takes: characters, not bytes, are counted.
int text_width(const std::string& text) {
    // UTF-8 continuation bytes have the top bits 10 and are passed over, so a two-byte letter
    // counts once. Ten characters come to 10 * 76 / 10 = 76 units.
    size_t characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    return static_cast<int>(characters * kCharacterWidthTenths / 10);
}

// ---- SVG ----------------------------------------------------------------------

void text(std::string& out, int x, int y, const std::string& words, const std::string& attributes = "") {
    // `words` are escaped here, but `attributes` go in as they are, so callers must pass
    // well-formed markup. `y` is the baseline of the text, not its top.
    out += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"" +
           (attributes.empty() ? "" : " " + attributes) + ">" + xml_text(words) + "</text>\n";
}

void marker(std::string& out, int y, size_t number) {
    out += "<circle cx=\"" + std::to_string(kMarkerX) + "\" cy=\"" + std::to_string(y) + "\" r=\"" +
           std::to_string(kMarkerRadius) + "\" fill=\"" + kProblemInk + "\"/>\n";
    // SVG places text by its baseline, so the number sits 4 units below the circle's centre to
    // look centred at this font size.
    text(out, kMarkerX, y + 4, std::to_string(number),
         "text-anchor=\"middle\" font-size=\"11\" font-weight=\"bold\" fill=\"#ffffff\"");
}

}  // namespace

std::string xml_text(const std::string& text) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = s[i];
        if (c >= 0x80) {
            // The bytes left are passed along, so that a sequence cut off by the end of the string
            // is not read past it.
            const size_t length = utf8_sequence(s + i, text.size() - i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD
                // Just one byte is skipped, because the next one may begin a valid sequence of its
                // own.
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            // `i` has already moved past the sequence, so the increment at the foot of the loop
            // must not run.
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t':
        case '\n': out += static_cast<char>(c); break;
        // XML 1.0 forbids most control characters even as numeric references, and one of them
        // copied through would make the whole document unreadable to a parser. A carriage return
        // is replaced here too.
        default: out += c < 0x20 || c == 0x7F ? std::string("\xEF\xBF\xBD") : std::string(1, static_cast<char>(c));
        }
        ++i;
    }
    return out;
}

std::string render_svg(const ImageReport& report, const std::string& image_name) {
    std::vector<DrawnRegion> drawn;
    for (const Region& region : report.regions) drawn.push_back(describe(report, region));

    // Each region takes its share of kScaledHeight, but at least the height
    // of its label, so that a 256-byte record stays readable beside MiBs.
    int y = kMapTop;
    // First pass: tops and heights. It must be complete before the markers are placed, since they
    // need both, and map_bottom as well.
    for (DrawnRegion& region : drawn) {
        const int lines = region.detail.empty() ? 1 : 2;
        // In a file of 1,048,576 bytes, a region of 524,288 gets 240 units, while a 256-byte one
        // gets 0 and falls back on its label's height. An empty file would otherwise divide by
        // zero.
        const uint64_t share =
            report.file_size == 0 ? 0 : region.length_in_file * kScaledHeight / report.file_size;
        region.top = y;
        region.height = std::max<int>(lines * kLineHeight + kRegionPadding, static_cast<int>(share));
        y += region.height;
    }
    const int map_bottom = y;

    // Problems marked inside their region, where their offset falls, and
    // never on top of each other.
    std::vector<int> marker_y;
    // Starts at 78 - 16 = 62, which lets the first marker sit as high as 79. One inside the first
    // region is at 86 or lower, so it is never pushed down.
    int last_marker = kMapTop - 2 * kMarkerRadius;
    for (const Problem& problem : report.problems) {
        // Used when there are no regions, where region_at would have nothing to index.
        int at = map_bottom;
        if (!drawn.empty()) {
            DrawnRegion& region = drawn[region_at(drawn, problem.offset)];
            region.has_problem = true;
            // A problem past the region's last byte in the file is held to the region's lower end.
            const uint64_t into = std::min(problem.offset - region.region->offset, region.length_in_file);
            // Scaled by the drawn height, not by the image's scale, since small regions are
            // stretched. In a 256-byte region drawn 40 high, byte 128 lies 128 * 40 / 256 = 20
            // units down.
            const int down = region.length_in_file == 0
                                 ? 0
                                 : static_cast<int>(into * static_cast<uint64_t>(region.height) / region.length_in_file);
            // Keeps the whole circle inside the region. The two bounds cannot cross, as the lowest
            // region is 24 high and a circle takes 16.
            at = std::max(region.top + kMarkerRadius, std::min(region.top + down, region.top + region.height - kMarkerRadius));
        }
        // Centres are at least 17 apart, one more than a circle's diameter. Two problems at one
        // offset therefore stand one below the other, and a long run of them may reach beyond the
        // region or the map.
        at = std::max(at, last_marker + 2 * kMarkerRadius + 1);
        marker_y.push_back(at);
        last_marker = at;
    }
    // The list of problems has to start below markers that were pushed past the map. With no
    // problems, last_marker is still 62 and map_bottom wins.
    const int markers_bottom = std::max(map_bottom, last_marker + kMarkerRadius);
    const int problems_top = markers_bottom + 40;
    // The last message's baseline is 4 units below its line step, so the 24 added here leaves 20
    // beneath it.
    const int height = problems_top + kLineHeight * static_cast<int>(report.problems.size()) + 24;

    int width = kNarrowest;
    // SVG text does not wrap, so the canvas must be widened to hold the longest label, message or
    // title.
    for (const DrawnRegion& region : drawn)
        width = std::max(width, kLabelLeft + std::max(text_width(region.name), text_width(region.detail)) + kMargin);
    for (const Problem& problem : report.problems)
        width = std::max(width, kProblemLeft + text_width(problem.message) + kMargin);
    // The title is set at 17 against the usual 13, about 1.3 times as wide, hence 13 / 10.
    width = std::max(width, kMargin + text_width("Flash map of " + image_name) * 13 / 10 + kMargin);

    // Counts fills of any size, including those shorter than a sector, so it can exceed the space
    // that the labels call free.
    uint64_t free_bytes = 0;
    for (const DrawnRegion& region : drawn)
        if (region.region->kind == RegionKind::Fill) free_bytes += region.length_in_file;

    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\" role=\"img\" aria-labelledby=\"map-title\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" "
           "font-size=\"13\" fill=\"" + kInk + "\">\n";
    // The id must match aria-labelledby on the root element, which takes the drawing's spoken name
    // from here.
    out += "<title id=\"map-title\">" + xml_text("Flash map of " + image_name) + "</title>\n";
    // SVG has no background of its own, and the dark text would be lost on a dark page.
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    text(out, kMargin, 28, "Flash map of " + image_name, "font-size=\"17\" font-weight=\"bold\"");
    std::string summary = hex32(report.file_size) + " (" + count_of(report.file_size, "byte") + "), " +
                          std::to_string(free_bytes) + " of them 0xFF fill, ";
    summary += report.valid() ? "valid" : "invalid: " + count_of(report.problems.size(), "problem");
    text(out, kMargin, 50, summary,
         std::string("fill=\"") + (report.valid() ? kValidInk : kProblemInk) + "\"");
    text(out, kOffsetRight, kMapTop - 8, "offset", std::string("text-anchor=\"end\" fill=\"") + kMutedInk + "\"");

    for (const DrawnRegion& region : drawn) {
        out += "<g class=\"region " + region.kind + "\" data-offset=\"" + hex32(region.region->offset) +
               "\" data-length=\"" + hex32(region.region->length) + "\">\n";
        // Browsers show a group's title as a tooltip, so the label can be read from the bar too.
        out += "<title>" + xml_text(region.name + (region.detail.empty() ? "" : ": " + region.detail)) + "</title>\n";
        out += "<rect x=\"" + std::to_string(kBarLeft) + "\" y=\"" + std::to_string(region.top) + "\" width=\"" +
               std::to_string(kBarWidth) + "\" height=\"" + std::to_string(region.height) + "\" fill=\"" +
               region.style.fill + "\" stroke=\"" + (region.has_problem ? kProblemInk : region.style.stroke) +
               "\" stroke-width=\"" + (region.has_problem ? "2" : "1") + "\"/>\n";
        // Baselines are counted from the region's top: 13 for the offset, 15 for the name and 31
        // for the detail, which fits the 40 units a two-line region has at least.
        text(out, kOffsetRight, region.top + 13, hex32(region.region->offset),
             std::string("text-anchor=\"end\" font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"12\" "
                         "fill=\"") + kMutedInk + "\"");
        text(out, kLabelLeft, region.top + 15, region.name, "font-weight=\"bold\"");
        if (!region.detail.empty())
            text(out, kLabelLeft, region.top + 15 + kLineHeight, region.detail,
                 std::string("fill=\"") + (region.has_problem ? kProblemInk : kMutedInk) + "\"");
        out += "</g>\n";
    }
    // The file's size is the offset just past its last byte, so it closes the column of starting
    // offsets.
    text(out, kOffsetRight, map_bottom + 13, hex32(report.file_size),
         std::string("text-anchor=\"end\" font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"12\" "
                     "fill=\"") + kMutedInk + "\"");
    text(out, kLabelLeft, map_bottom + 13, "end of the image", std::string("fill=\"") + kMutedInk + "\"");

    out += "<g class=\"problems\">\n";
    // Drawn after the regions, because SVG paints in document order and a later bar would cover a
    // circle. marker_y holds one place for each problem in the same order, so number i + 1 matches
    // the list below.
    for (size_t i = 0; i < report.problems.size(); ++i) marker(out, marker_y[i], i + 1);
    if (report.problems.empty()) {
        text(out, kMargin, problems_top, "Problems: none", std::string("font-weight=\"bold\" fill=\"") + kValidInk + "\"");
    } else {
        text(out, kMargin, problems_top, "Problems", std::string("font-weight=\"bold\" fill=\"") + kProblemInk + "\"");
        for (size_t i = 0; i < report.problems.size(); ++i) {
            // The heading takes problems_top itself, so the first problem's baseline is 16 + 4 =
            // 20 units under it.
            const int line = problems_top + kLineHeight * static_cast<int>(i + 1) + 4;
            text(out, kMargin, line, std::to_string(i + 1) + ".", std::string("font-weight=\"bold\" fill=\"") + kProblemInk + "\"");
            text(out, 44, line, hex32(report.problems[i].offset),
                 "font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"12\"");
            text(out, kProblemLeft, line, report.problems[i].message);
        }
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace vantrel
