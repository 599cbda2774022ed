#include "host/http_head.h"

#include <algorithm>
#include <cctype>

namespace aq {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isToken(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string_view> RequestHead::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (sameName(k, name)) return std::string_view(v);
    return std::nullopt;
}

std::size_t RequestHead::count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); }));
}

std::size_t requestHeadLength(std::string_view bytes) {
    std::size_t end = bytes.find("\r\n\r\n");
    return end == std::string_view::npos ? 0 : end + 4;
}

std::optional<RequestHead> parseRequestHead(std::string_view head) {
    if (head.size() < 4 || !head.ends_with("\r\n\r\n")) return std::nullopt;
    head.remove_suffix(2);  // leaves every line ending in CR LF
    RequestHead out;
    std::size_t pos = 0;
    bool first = true;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = head.substr(pos, end - pos);
        pos = end + 2;
        for (char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return std::nullopt;
        if (first) {
            first = false;
            std::size_t a = line.find(' ');
            std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
            if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return std::nullopt;
            std::string_view method = line.substr(0, a), target = line.substr(a + 1, b - a - 1),
                             version = line.substr(b + 1);
            if (method.empty() || !std::all_of(method.begin(), method.end(), isToken)) return std::nullopt;
            if (target.empty() || target.front() != '/') return std::nullopt;
            if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
            out.method = std::string(method);
            out.target = std::string(target);
            out.minor = version.back() - '0';
            continue;
        }
        if (line.empty() || line.front() == ' ' || line.front() == '\t') return std::nullopt;  // folding
        std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
        std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), isToken)) return std::nullopt;
        if (out.headers.size() == kMaxHeaderCount) return std::nullopt;
        out.headers.emplace_back(std::string(name), std::string(trim(line.substr(colon + 1))));
    }
    if (first) return std::nullopt;
    return out;
}

std::optional<long long> contentLength(const RequestHead& head) {
    std::optional<long long> value;
    for (const auto& [k, v] : head.headers) {
        if (!sameName(k, "Content-Length")) continue;
        if (v.empty() || v.size() > 15 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return -1;
        long long n = std::stoll(v);
        if (value && *value != n) return -1;
        value = n;
    }
    return value;
}

}  // namespace aq
