// What the ELF and Intel HEX readers give back: a program's contents laid out
// by load address with the gaps filled with 0, or what is wrong with the file.
#include "format/loaded_contents.h"

#include <algorithm>
#include <new>
#include <utility>
#include "support/count_text.h"
#include "support/hex_text.h"

namespace vantrel {

std::string describe_fault(const InputFault& fault) {
    if (fault.place == FaultPlace::None) return fault.what;
    if (fault.place == FaultPlace::Line) return "line " + std::to_string(fault.position) + ": " + fault.what;
    return "offset " + hex32(fault.position) + ": " + fault.what;
}

LoadedContents contents_fault(FaultPlace place, uint64_t position, std::string what) {
    LoadedContents contents;
    contents.fault.place = place;
    contents.fault.position = position;
    contents.fault.what = std::move(what);
    return contents;
}

PieceLayout lay_out_pieces(std::vector<LoadPiece>& pieces, uint64_t largest_span) {
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const LoadPiece& a, const LoadPiece& b) { return a.address < b.address; });
    PieceLayout layout;
    layout.low = pieces.front().address;
    // The piece that reaches furthest so far: any later piece that starts
    // before its end shares bytes with it.
    const LoadPiece* reach = &pieces.front();
    for (const LoadPiece& piece : pieces) {
        if (&piece != reach && piece.address < reach->address + reach->length) {
            layout.verdict = PieceVerdict::Overlap;
            layout.earlier = *reach;
            layout.later = piece;
            return layout;
        }
        if (piece.address + piece.length > reach->address + reach->length) reach = &piece;
    }
    layout.high = reach->address + reach->length;
    if (layout.high - layout.low > largest_span) {
        layout.verdict = PieceVerdict::TooWide;
        layout.earlier = pieces.front();
        layout.later = *reach;
    }
    return layout;
}

LoadedContents zeroed_contents(const PieceLayout& layout) {
    return filled_contents(layout.low, layout.high, 0);
}

LoadedContents filled_contents(uint64_t low, uint64_t high, uint8_t fill) {
    const uint64_t span = high - low;
    LoadedContents contents;
    try {
        contents.bytes.assign(static_cast<size_t>(span), fill);
    } catch (const std::bad_alloc&) {
        return contents_fault(FaultPlace::None, 0, "no memory for the " + count_of(span, "byte") + " of its contents");
    }
    contents.ok = true;
    contents.has_address = true;
    contents.load_address = static_cast<uint32_t>(low);
    return contents;
}

}  // namespace vantrel
