// Tests of counts in messages: singular for exactly one, plural otherwise.
#include "support/count_text.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

// Two arguments build the plural by adding an s; an irregular one such as "entries" is passed
// whole as the third. The count of 2 to the 32nd proves 64 bits are kept, since cut to 32 it would
// read "0 bytes".
TEST(CountText, NamesOneInTheSingularAndEveryOtherCountInThePlural) {
    const struct {
        std::string written;
        const char* expected;
    } cases[] = {
        {count_of(0, "byte"), "0 bytes"},
        {count_of(1, "byte"), "1 byte"},
        {count_of(2, "byte"), "2 bytes"},
        {count_of(uint64_t{1} << 32, "byte"), "4294967296 bytes"},
        {count_of(1, "sector"), "1 sector"},
        {count_of(1, "entry", "entries"), "1 entry"},
        {count_of(3, "entry", "entries"), "3 entries"},
        {count_of(0, "entry", "entries"), "0 entries"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

}  // namespace

}  // namespace vantrel
