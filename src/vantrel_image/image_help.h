// vantrel_image's help: the usage lines and the full text of the program and
// of each subcommand, every option with an example.
#pragma once

#include <string>

namespace vantrel {

// `topic` is "" for the whole program, or "pack", "info", "unpack".
std::string usage_text(const std::string& topic);
std::string help_text(const std::string& topic);

}  // namespace vantrel
