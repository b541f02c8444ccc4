// Response files: words split as GCC splits them, nested files expanded in
// turn, and the refusals of a file that cannot be read or nests too deep.
#include "request/response_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vantrel {

namespace {

using Words = std::vector<std::string>;

// Quotes may open in the middle of a word and join what touches them, so pre'mid dle'post is one
// word. A backslash takes the next character as it is, inside either kind of quotes too. An empty
// pair of quotes is an empty word, whereas blank text gives no words at all.
TEST(ResponseText, SplitsAsGccDoes) {
    const struct {
        const char* text;
        Words words;
    } cases[] = {
        {"", {}},
        {"  \n\t ", {}},
        {"--boot2 boot2.bin\r\n--app1\tapp1.bin\n", {"--boot2", "boot2.bin", "--app1", "app1.bin"}},
        {"'with space.bin' \"double quoted\"", {"with space.bin", "double quoted"}},
        {"a\\ b c\\\\d", {"a b", "c\\d"}},
        {"'' \"\"", {"", ""}},
        {"pre'mid dle'post", {"premid dlepost"}},
        {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        {"\"a\\\"b\" 'c\\'d'", {"a\"b", "c'd"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_response_text(c.text), c.words) << c.text;
}

TEST(ResponseFiles, AreExpandedWhereTheyStandAndInTurn) {
    // A map stands in for the disk. outer.txt leads to inner.txt, and self.txt leads back to
    // itself without end.
    const std::map<std::string, std::string> files = {
        {"outer.txt", "--boot2 b.bin @inner.txt --json"}, {"inner.txt", "'--app1' a.bin"}, {"self.txt", "x @self.txt"}};
    // The reader fills the text and returns true, or fills the error and returns false; that error
    // ends up after the file's name in the message checked below.
    const ResponseReader read = [&](const std::string& path, std::string* text, std::string* error) {
        const auto found = files.find(path);
        if (found == files.end()) {
            *error = "No such file or directory";
            return false;
        }
        *text = found->second;
        return true;
    };
    Words expanded;
    std::string error;
    ASSERT_TRUE(expand_response_files({"pack", "@outer.txt", "-o", "x.bin"}, read, &expanded, &error)) << error;
    // The words of inner.txt land between b.bin and --json, just where @inner.txt stood, with
    // their quotes removed.
    EXPECT_EQ(expanded, (Words{"pack", "--boot2", "b.bin", "--app1", "a.bin", "--json", "-o", "x.bin"}));

    // After "--" a word is an image's name, even one that starts with @; so is
    // "@" alone.
    expanded.clear();
    ASSERT_TRUE(expand_response_files({"info", "@", "--", "@outer.txt"}, read, &expanded, &error));
    EXPECT_EQ(expanded, (Words{"info", "@", "--", "@outer.txt"}));

    expanded.clear();
    // Only the result and the message are checked after a refusal, not what the word list then
    // holds.
    EXPECT_FALSE(expand_response_files({"pack", "@missing.txt"}, read, &expanded, &error));
    EXPECT_EQ(error, "cannot read the response file 'missing.txt': No such file or directory");
    EXPECT_FALSE(expand_response_files({"@self.txt"}, read, &expanded, &error));
    // A file that names itself is caught by the depth limit, not by comparing names. This message
    // quotes the word with its @, unlike the one for an unreadable file.
    EXPECT_EQ(error, "response files nest more than 16 deep at '@self.txt': does one name itself?");
}

}  // namespace

}  // namespace vantrel
