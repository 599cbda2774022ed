#pragma once
// The head of one HTTP/1.x request, read before anything else of it: the
// browser-mode server judges a request by its head alone and reads the body
// only of a request it accepts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aq {

struct RequestHead {
    std::string method;
    std::string target;  // as sent: path and query
    int minor = 1;       // HTTP/1.<minor>
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (case-insensitive), or nothing.
    std::optional<std::string_view> header(std::string_view name) const;
    // How many headers of that name there are.
    std::size_t count(std::string_view name) const;
};

inline constexpr std::size_t kMaxRequestHead = 16 * 1024;
inline constexpr std::size_t kMaxHeaderCount = 100;

// The head ending in the first blank line of `bytes`: its length including
// the blank line, or 0 when none has arrived yet.
std::size_t requestHeadLength(std::string_view bytes);

// Parses a complete head (request line, header lines, blank line). Nothing for
// a malformed one: bad request line, control characters, a header line
// without a colon, obsolete line folding, too many headers.
std::optional<RequestHead> parseRequestHead(std::string_view head);

// Content-Length as a number; nothing when absent, -1 when malformed or given
// twice with different values.
std::optional<long long> contentLength(const RequestHead& head);

}  // namespace aq
