#include "gateway/form.h"

#include <algorithm>
#include <cctype>

namespace aq::gw {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimBlanksView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of one parameter of a header value such as
// `form-data; name="file"; filename="a.png"`, quoted or bare.
std::optional<std::string> headerParam(std::string_view value, std::string_view param) {
    const size_t n = value.size();
    auto skipSpace = [&](size_t& i) {
        while (i < n && (value[i] == ' ' || value[i] == '\t')) ++i;
    };
    size_t i = value.find(';');
    while (i < n) {
        ++i;  // past ';'
        skipSpace(i);
        size_t keyStart = i;
        while (i < n && value[i] != '=' && value[i] != ';') ++i;
        std::string_view key = trimBlanksView(value.substr(keyStart, i - keyStart));
        std::string v;
        if (i < n && value[i] == '=') {
            ++i;
            skipSpace(i);
            if (i < n && value[i] == '"') {
                for (++i; i < n && value[i] != '"'; ++i) {
                    if (value[i] == '\\' && i + 1 < n) ++i;
                    v += value[i];
                }
                while (i < n && value[i] != ';') ++i;
            } else {
                size_t start = i;
                while (i < n && value[i] != ';') ++i;
                v = std::string(trimBlanksView(value.substr(start, i - start)));
            }
        }
        if (equalsNoCase(key, param)) return v;
    }
    return std::nullopt;
}

}  // namespace

std::string decodePercent(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

FormFields parseFormEncoded(std::string_view text) {
    FormFields out;
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        std::string_view key = pair.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        out.emplace_back(decodePercent(key, true), decodePercent(value, true));
    }
    return out;
}

std::optional<std::string> multipartBoundary(std::string_view contentType) {
    std::string_view type = trimBlanksView(contentType.substr(0, contentType.find(';')));
    if (!equalsNoCase(type, "multipart/form-data")) return std::nullopt;
    auto b = headerParam(contentType, "boundary");
    if (!b || b->empty() || b->size() > 200) return std::nullopt;
    return b;
}

std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary) {
    const std::string delim = "--" + std::string(boundary);
    std::vector<FormPart> parts;
    // The first delimiter may follow a preamble; each later one follows CRLF.
    size_t pos = body.find(delim);
    if (pos == std::string_view::npos || (pos != 0 && (pos < 2 || body.substr(pos - 2, 2) != "\r\n")))
        return std::nullopt;
    pos += delim.size();
    const std::string next = "\r\n" + delim;
    for (;;) {
        if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter
        size_t lineEnd = body.find("\r\n", pos);
        if (lineEnd == std::string_view::npos) return std::nullopt;
        pos = lineEnd + 2;  // past any padding after the delimiter
        size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string_view::npos) return std::nullopt;
        FormPart part;
        bool named = false;
        std::string_view head = body.substr(pos, headEnd - pos);
        while (!head.empty()) {
            size_t e = head.find("\r\n");
            std::string_view line = head.substr(0, e);
            head = e == std::string_view::npos ? std::string_view() : head.substr(e + 2);
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) return std::nullopt;
            std::string_view name = trimBlanksView(line.substr(0, colon));
            std::string_view value = trimBlanksView(line.substr(colon + 1));
            if (equalsNoCase(name, "Content-Disposition")) {
                if (auto v = headerParam(value, "name")) {
                    part.name = *v;
                    named = true;
                }
                if (auto f = headerParam(value, "filename")) {
                    part.filename = *f;
                    part.isFile = true;
                }
            } else if (equalsNoCase(name, "Content-Type")) {
                part.contentType = std::string(value);
            }
        }
        const size_t contentStart = headEnd + 4;
        // A delimiter is followed by "--" or the end of its line; "--XyZabc" is content.
        size_t end = body.find(next, contentStart);
        while (end != std::string_view::npos) {
            std::string_view after = body.substr(end + next.size());
            size_t pad = after.find_first_not_of(" \t");
            if (after.substr(0, 2) == "--" || (pad != std::string_view::npos && after.substr(pad, 2) == "\r\n")) break;
            end = body.find(next, end + 1);
        }
        if (end == std::string_view::npos || !named) return std::nullopt;
        part.content = std::string(body.substr(contentStart, end - contentStart));
        parts.push_back(std::move(part));
        pos = end + next.size();
    }
}

}  // namespace aq::gw
