#pragma once
// The Range header of a download: one range is served, anything asking for
// several is refused, so a reply is never larger than the file.
#include <cstdint>
#include <string_view>

namespace aq::gw {

struct ByteRange {
    enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
    uint64_t first = 0;
    uint64_t length = 0;  // for Part
};

// Whole when there is no header or it is not a bytes range we understand
// (the header may then be ignored); Unsatisfiable for more than one range or
// a range outside the file.
ByteRange parseRange(std::string_view header, uint64_t size);

}  // namespace aq::gw
