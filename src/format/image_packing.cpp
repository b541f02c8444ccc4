// The packing core: where each input lands in the image buffer, the 0xFF
// background around them, and the finishing of an image whose inputs are in place.
#include "format/image_packing.h"

#include <cstring>

#include "format/xip_words.h"
#include "support/crc32.h"

namespace vantrel {

InputSpans input_spans(const LayoutInput& sizes, const LayoutPlan& plan) {
    InputSpans spans;
    spans.span[kBoot2Input] = {kBoot2Offset, sizes.bin_size0};
    spans.span[kApp1Input] = {plan.app1_offset, sizes.bin_size1};
    spans.span[kApp2Input] = {plan.app2_offset, sizes.bin_size2};
    spans.span[kThirdInput] = {plan.third_offset, sizes.bin_size3};
    spans.count = sizes.two_programs ? 4 : 2;
    return spans;
}

std::vector<ByteRange> update_sectors(const LayoutInput& sizes, const LayoutPlan& plan, unsigned parts) {
    const InputSpans spans = input_spans(sizes, plan);
    std::vector<ByteRange> stretches;
    if (parts & (1u << kBoot2Input)) stretches.push_back({kBoot2Offset, kBoot2Room});
    stretches.push_back({kBootMessageOffset, kSectorSize});
    for (size_t slot = kApp1Input; slot < spans.count; ++slot) {
        const ImageSpan& span = spans.span[slot];
        if (!(parts & (1u << slot)) || span.length == 0) continue;
        const uint64_t length = uint64_t{sectors_for(static_cast<uint32_t>(span.length))} * kSectorSize;
        if (stretches.back().offset + stretches.back().length == span.offset)
            stretches.back().length += length;
        else
            stretches.push_back({span.offset, length});
    }
    // boot2's room and the record's sector touch.
    if (stretches.size() > 1 && stretches[0].offset + stretches[0].length == stretches[1].offset) {
        stretches[0].length += stretches[1].length;
        stretches.erase(stretches.begin() + 1);
    }
    return stretches;
}

void fill_outside(uint8_t* image, uint64_t image_size, const ImageSpan* spans, size_t count) {
    uint64_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (spans[i].offset > at) std::memset(image + at, 0xFF, spans[i].offset - at);
        at = spans[i].offset + spans[i].length;
    }
    if (image_size > at) std::memset(image + at, 0xFF, image_size - at);
}

ProgramEntry program_entry(int8_t status, uint32_t load_address, uint32_t offset, uint32_t length) {
    ProgramEntry entry;
    entry.Status = status != 0 ? ActiveAStat : eInvalidStat;
    entry.SoftVer = is_xip_address(load_address) && status > 1 ? kSoftVerFlag : 0;
    entry.AAddr = offset;
    entry.ALen = length;
    entry.ALoadAddr = load_address;
    return entry;
}

namespace {

// Makes one program's stored bytes final and records them in its entry: an
// XIP program is stored word-reversed, and ACheck covers the bytes as stored.
void finish_program(uint8_t* image, size_t entry_index, int8_t status, uint32_t load_address, uint32_t offset,
                    uint32_t length, sBOOT_MESSAGE& record) {
    uint8_t* program = image + offset;
    if (is_xip_address(load_address)) reverse_words(program, length);
    fill_param_unit(record, entry_index, program_entry(status, load_address, offset, length));
    record.ParamUnit[entry_index].ACheck = get_crc32(0, program, length);
}

}  // namespace

bool finish_image(const LayoutInput& sizes, const LayoutPlan& plan, const ProgramStatuses& statuses, uint8_t* image,
                  uint64_t image_size, sBOOT_MESSAGE& record, std::string* error) {
    if (plan.verdict != LayoutVerdict::Accepted) {
        *error = "the layout was not accepted";
        return false;
    }
    if (image_size != plan.all_size) {
        *error = "the image buffer has " + std::to_string(image_size) + " bytes, the layout " +
                 std::to_string(plan.all_size);
        return false;
    }
    finish_program(image, 0, statuses.status1, sizes.laod_addr1, kApp1Offset, sizes.bin_size1, record);
    if (sizes.two_programs)
        finish_program(image, 1, statuses.status2, sizes.laod_addr2, static_cast<uint32_t>(plan.app2_offset),
                       sizes.bin_size2, record);
    // The boot message is sealed after both checksums are set, and stored
    // after boot2 is in place so that nothing lands on top of it.
    seal_boot_message(record);
    serialise_boot_message(record, image + kBootMessageOffset);
    return true;
}

std::string pack_image(const LayoutInput& sizes, const LayoutPlan& plan, const ProgramStatuses& statuses,
                       uint8_t* image, sBOOT_MESSAGE& record, const PlaceInput& place) {
    // Only the bytes no input covers get the background: every input byte is
    // put in place or the packing stops.
    const InputSpans spans = input_spans(sizes, plan);
    fill_outside(image, plan.all_size, spans.span, spans.count);
    for (size_t slot = 0; slot < spans.count; ++slot) {
        const ImageSpan& span = spans.span[slot];
        const std::string problem = place(static_cast<InputSlot>(slot), image + span.offset, span.length);
        if (!problem.empty()) return problem;
    }
    std::string error;
    if (!finish_image(sizes, plan, statuses, image, plan.all_size, record, &error))
        return "the image could not be finished: " + error;
    return std::string();
}

}  // namespace vantrel
