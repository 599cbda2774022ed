// libFuzzer target: the service's decoding of request bodies and query
// strings (form-encoded text, multipart/form-data with the boundary taken from
// a Content-Type) and its checks of each decoded value. The input's first
// line is the Content-Type, the rest the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gateway/form.h"
#include "gateway/validate.h"

namespace {

void checkValue(const std::string& v) {
    const bool utf8 = aq::gw::isValidUtf8(v);
    if (utf8 && aq::gw::utf8Length(v) > v.size()) __builtin_trap();
    if (aq::gw::trim(v).size() > v.size()) __builtin_trap();
    aq::gw::isPhone(v);
    aq::gw::isMd5Hex(v);
    if (utf8) aq::gw::passwordProblem(v);
    aq::gw::parseCount(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (bool plus : {false, true})
        if (aq::gw::decodePercent(input, plus).size() > input.size()) __builtin_trap();
    for (const auto& [name, value] : aq::gw::parseFormEncoded(input)) {
        if (name.size() > input.size() || value.size() > input.size()) __builtin_trap();
        checkValue(name);
        checkValue(value);
    }
    const std::size_t nl = input.find('\n');
    if (nl == std::string_view::npos) return 0;
    const std::string_view body = input.substr(nl + 1);
    if (auto boundary = aq::gw::multipartBoundary(input.substr(0, nl))) {
        if (boundary->empty() || boundary->size() > 200) __builtin_trap();
        if (auto parts = aq::gw::parseMultipart(body, *boundary)) {
            for (const auto& p : *parts) {
                // Contents are slices of the body, never made up.
                if (body.find(p.content) == std::string_view::npos) __builtin_trap();
                checkValue(p.name);
                checkValue(p.content);
            }
        }
    }
    return 0;
}
