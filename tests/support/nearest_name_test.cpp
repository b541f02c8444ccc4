// The nearest known name to a mistyped word: the edit distance with swaps,
// and when a name is near enough, and alone near enough, to be offered.
#include "support/nearest_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {

namespace {

TEST(EditDistance, CountsInsertionsRemovalsChangesAndSwaps) {
    const struct {
        const char* a;
        const char* b;
        size_t distance;
    } cases[] = {
        {"", "", 0},
        {"pack", "pack", 0},
        {"", "pack", 4},
        {"pack", "", 4},
        {"pakc", "pack", 1},     // two neighbours swapped
        {"apck", "pack", 1},
        {"pak", "pack", 1},      // one left out
        {"packk", "pack", 1},    // one too many
        {"pick", "pack", 1},     // one changed
        {"--app-2", "--app2", 1},
        {"kcap", "pack", 3},     // one swap, then two changes
        {"ca", "abc", 3},        // a swapped pair is not edited again
        {"unpack", "info", 5},
        {"--dryrun", "--dry-run", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " -> " << c.b;
        EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " -> " << c.a;
    }
}

TEST(NearestName, OffersTheOneNameNearEnough) {
    const std::vector<std::string> subcommands = {"pack", "info", "unpack"};
    const std::vector<std::string> options = {"--output", "--boot2", "--app1", "--app1-addr", "--app2",
                                              "--app2-addr", "--dry-run", "--json", "--help"};
    const struct {
        const char* word;
        const std::vector<std::string>* names;
        const char* offered;
    } cases[] = {
        {"pakc", &subcommands, "pack"},
        {"unpak", &subcommands, "unpack"},
        {"inf", &subcommands, "info"},
        {"infoo", &subcommands, "info"},
        {"pack", &subcommands, ""},       // a known name is no typo
        {"bundle", &subcommands, ""},     // nothing near
        {"pk", &subcommands, ""},         // two edits are too many for a short word
        {"--app-2", &options, "--app2"},
        {"--ap2-addr", &options, "--app2-addr"},
        {"--app2-adr", &options, "--app2-addr"},
        {"--dryrun", &options, "--dry-run"},
        {"--jsno", &options, "--json"},
        {"--outptu", &options, "--output"},
        {"--app3", &options, ""},         // as near to --app1 as to --app2: no guess
        {"--third", &options, ""},        // an option this list does not have
        {"", &options, ""},
        {"-", &options, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nearest_name(c.word, *c.names), c.offered) << c.word;
}

}  // namespace

}  // namespace vantrel
