#pragma once
// Work orders: the rules of the page that shows one open order per user
// (texts as typed and as sent, the service's data read into an order, the
// new-order checks, picture checks). No I/O here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace aq {

inline constexpr const char* kDefaultGongDanType = "功能需求";
inline constexpr std::size_t kMaxGongDanText = 2000;       // characters of a text area
inline constexpr std::size_t kMaxPictureBytes = 5u << 20;  // what the service accepts

struct GongDanMessage {
    std::string type = "user";  // "user" or "admin"
    std::string time;
    std::string content;  // real line breaks
    int hasAttachment = 0;
};

struct GongDanOrder {
    std::string id;  // empty: no open order
    std::string title;
    int state = 1;  // 1 waiting for a reply, 2 new message
    std::string time;
    std::string type;
    std::vector<GongDanMessage> list;
};

struct GongDanForm {
    std::string title;
    std::string type = kDefaultGongDanType;
    std::string content;
};

// The title field drops every blank character as it is typed.
std::string titleFieldText(std::string_view text);
// Title as sent: line breaks become spaces, then white-space runs one space.
std::string titleForService(std::string_view text);
// Content as sent: line breaks become "<BR>", then white-space runs one space.
std::string contentForService(std::string_view text);
// "<BR>" in any letter case back to a line break.
std::string breaksFromService(std::string_view text);
// At most `n` characters (UTF-8 code points) of the text.
std::string firstChars(std::string_view text, std::size_t n);

// The type names of "a|b|c": trimmed, empty ones dropped.
std::vector<std::string> splitGongDanTypes(const nlohmann::ordered_json& types);
// The open order described by a `getGongDanData` reply's data, when its
// message list is not empty.
std::optional<GongDanOrder> gongDanOrderFrom(const nlohmann::ordered_json& data);
// "等待回复", "有新消息", or nothing for a state the page does not know.
std::string gongDanStateText(int state);

// The first check a new order fails, as its message; nothing when it passes.
std::optional<std::string> newOrderProblem(const GongDanForm& form);

// "YYYY-MM-DD HH:MM:SS" of the UTC instant.
std::string utcTimeStamp(std::int64_t ms);
// " 附件：" and the picture's name ("图片文件" when it has none).
std::string attachmentLabel(std::string_view fileName);
// The last segment of a path or name, without directories.
std::string pictureFileName(std::string_view nameOrPath);

// Why a chosen file cannot go out as a picture; nothing when it can.
std::optional<std::string> pictureSizeProblem(std::uint64_t size);
std::optional<std::string> pictureProblem(std::string_view bytes);

}  // namespace aq
