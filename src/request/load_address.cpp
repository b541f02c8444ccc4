// Where a program's load address comes from: its option, the ELF or Intel HEX
// file it was linked into, or both, held against each other.
#include "request/load_address.h"

#include "format/layout.h"

namespace vantrel {

AddressChoice choose_load_address(const AddressClaims& claims) {
    AddressChoice choice;
    if (claims.option_given) {
        const bool either_xip = is_xip_address(claims.option_address) || is_xip_address(claims.file_address);
        if (claims.file_has_address && either_xip && claims.option_address != claims.file_address) {
            choice.verdict = AddressVerdict::Mismatch;
            return choice;
        }
        choice.verdict = AddressVerdict::Chosen;
        choice.address = claims.option_address;
        choice.source = AddressSource::Option;
        return choice;
    }
    if (claims.file_has_address) {
        choice.verdict = AddressVerdict::Chosen;
        choice.address = claims.file_address;
        choice.source = AddressSource::File;
    }
    return choice;
}

}  // namespace vantrel
