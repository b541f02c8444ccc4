// Usage lines made from the option table, so that an option a command takes
// is in its synopsis as soon as it has its row.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

// `lead` ("usage: vantrel_image pack") followed by the options of `command`
// (one bit of options.h) but --help and --version: those the command needs
// as they are, the others in brackets, each option that describes another
// (--app1-addr, --app1) right after it, inside its brackets. `before` and
// `after` are the operands ("IMAGE") around the options. Wrapped at 80
// columns under the first word after the lead; an option with those it
// describes stays on one line when it fits, else starts one. Ends in "\n".
std::string usage_lines(const std::string& lead, unsigned command, const std::vector<std::string>& before = {},
                        const std::vector<std::string>& after = {});

}  // namespace vantrel
