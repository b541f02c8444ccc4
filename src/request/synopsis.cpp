// Usage lines from the option table: what each option looks like in a
// synopsis, nested under the option it describes, and wrapped for a terminal.
#include "request/synopsis.h"

#include "request/options.h"

namespace vantrel {

namespace {

constexpr size_t kWidth = 80;

// One word of a synopsis ("[--app1-addr ADDR]"), how many brackets are open
// around it, and, for an option that others describe, the index one past
// its last describing piece.
struct Piece {
    std::string text;
    size_t depth;
    size_t group_end;
};

bool shown_in_synopsis(const OptionRow& row) {
    return row.id != OptionId::Help && row.id != OptionId::Version;
}

std::string option_words(const OptionRow& row) {
    std::string words = row.letter != 0 ? std::string("-") + row.letter : std::string(row.name);
    if (row.value_name[0] != '\0') words += std::string(" ") + row.value_name;
    return words;
}

class Synopsis {
public:
    explicit Synopsis(unsigned command) : command_(command), rows_(options_of(command)) {}

    std::vector<Piece> pieces(const std::vector<std::string>& before, const std::vector<std::string>& after) {
        for (const std::string& word : before) pieces_.push_back({word, 0, 0});
        for (const OptionRow* row : rows_)
            if (shown_in_synopsis(*row) && !described_here(*row)) add(*row, 0);
        for (const std::string& word : after) pieces_.push_back({word, 0, 0});
        return pieces_;
    }

private:
    // An option that stands with another this command takes.
    bool described_here(const OptionRow& row) const {
        const OptionId owner = option_owner(row.id, command_);
        return owner != row.id && (option_row(owner).commands & command_);
    }

    void add(const OptionRow& row, size_t depth) {
        const bool optional = !option_required(row.id, command_);
        const size_t first = pieces_.size();
        pieces_.push_back({(optional ? "[" : "") + option_words(row), depth, 0});
        const size_t inner = depth + (optional ? 1 : 0);
        for (const OptionRow* other : rows_)
            if (other->id != row.id && option_owner(other->id, command_) == row.id && shown_in_synopsis(*other))
                add(*other, inner);
        if (pieces_.size() > first + 1) pieces_[first].group_end = pieces_.size();
        if (optional) pieces_.back().text += "]";
    }

    unsigned command_;
    std::vector<const OptionRow*> rows_;
    std::vector<Piece> pieces_;
};

}  // namespace

std::string usage_lines(const std::string& lead, unsigned command, const std::vector<std::string>& before,
                        const std::vector<std::string>& after) {
    const std::vector<Piece> pieces = Synopsis(command).pieces(before, after);
    const size_t indent = lead.size() + 1;
    std::string text;
    std::string line = lead;
    bool line_empty = true;  // nothing but the lead or the indent yet
    auto new_line = [&](size_t depth) {
        text += line + "\n";
        line = std::string(indent + depth, ' ');
        line_empty = true;
    };
    auto put = [&](const std::string& words, size_t depth) {
        if (!line_empty && line.size() + 1 + words.size() > kWidth) new_line(depth);
        if (!line.empty() && line.back() != ' ') line += ' ';
        line += words;
        line_empty = false;
    };
    // Where a group that did not fit on one line ends: what follows it starts
    // a line of its own.
    std::vector<size_t> broken_ends;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        bool after_broken_group = false;
        while (!broken_ends.empty() && broken_ends.back() == i) {
            broken_ends.pop_back();
            after_broken_group = true;
        }
        if (after_broken_group && !line_empty) new_line(piece.depth);
        if (piece.group_end != 0) {
            std::string whole;
            for (size_t j = i; j < piece.group_end; ++j) whole += (j == i ? "" : " ") + pieces[j].text;
            if (line.size() + (line_empty ? 0 : 1) + whole.size() <= kWidth) {
                put(whole, piece.depth);
                i = piece.group_end - 1;
                continue;
            }
            if (!line_empty) new_line(piece.depth);
            broken_ends.push_back(piece.group_end);
        }
        put(piece.text, piece.depth);
    }
    return text + line + "\n";
}

}  // namespace vantrel
