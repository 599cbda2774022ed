#pragma once
// Request bodies and query strings as the desktop client and browsers send
// them: form-encoded text and multipart/form-data.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aq::gw {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// %XX decoded; with plusIsSpace, "+" is a space (query strings and forms).
std::string decodePercent(std::string_view s, bool plusIsSpace);
// "a=1&b=2" in order; a name without "=" has an empty value.
FormFields parseFormEncoded(std::string_view text);

struct FormPart {
    std::string name;
    std::string filename;
    bool isFile = false;  // a filename parameter was present
    std::string contentType;
    std::string content;
};

// The boundary of a multipart/form-data Content-Type, or nothing.
std::optional<std::string> multipartBoundary(std::string_view contentType);
// The parts of a whole multipart body, or nothing when it is malformed.
std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary);

}  // namespace aq::gw
