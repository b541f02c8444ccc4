// Where a program's load address comes from: its option, the ELF or Intel HEX
// file it was linked into, or both, held against each other.
#pragma once

#include <cstdint>

#include "report/pack_report.h"  // AddressSource

namespace vantrel {

// What is known of one input's load address.
struct AddressClaims {
    bool option_given = false;
    uint32_t option_address = 0;
    bool file_has_address = false;  // an ELF or Intel HEX file that loads something
    uint32_t file_address = 0;
};

enum class AddressVerdict {
    Chosen,    // `address` and `source` say which
    Missing,   // no option and nothing in the file: the command line lacks it
    Mismatch,  // option and file differ where that cannot boot
};

struct AddressChoice {
    AddressVerdict verdict = AddressVerdict::Missing;
    uint32_t address = 0;
    AddressSource source = AddressSource::Option;
};

// The option wins when given. Where the file also has an address, the two must
// agree when either is an XIP address: an XIP program runs where it is stored,
// so a program linked for one flash address and stored at another (a mistyped
// option) would not boot. Two different non-XIP addresses are accepted: the
// program was linked to run from RAM, say, and the option names where the
// boot loader copies it. Without the option the file's address is taken.
AddressChoice choose_load_address(const AddressClaims& claims);

}  // namespace vantrel
