// libFuzzer target: how the service decodes a form-encoded request body into
// its fields (the HTTP library's query parser, as the service calls it) and
// the service's own checks of each decoded value.
#include <cstddef>
#include <cstdint>
#include <string>

#include <httplib.h>

#include "gateway/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    httplib::Params params;
    httplib::detail::parse_query_text(body, params);
    for (const auto& [k, v] : params) {
        const bool utf8 = aq::gw::isValidUtf8(v);
        if (utf8 && aq::gw::utf8Length(v) > v.size()) __builtin_trap();
        const std::string t = aq::gw::trim(v);
        if (t.size() > v.size()) __builtin_trap();
        aq::gw::isPhone(v);
        aq::gw::isMd5Hex(k);
        if (utf8) aq::gw::passwordProblem(v);
        if (auto n = aq::gw::parseCount(v)) {
            if (*n < 0 && v.find('-') == std::string::npos) __builtin_trap();
        }
    }
    return 0;
}
