// Form bodies as browsers, libcurl and hostile clients write them, and the
// operator's view of user text.
#include <gtest/gtest.h>

#include "gateway/form.h"
#include "gateway/terminal_text.h"

namespace aq::gw {
namespace {

TEST(GatewayForm, FormEncodedFieldsKeepOrderAndDecode) {
    // Six pieces between the ampersands give five fields, because the empty one in && is dropped.
    // A name without an equals sign gets an empty value. In the last field zz is not hex and %4 is
    // cut short, so both stay as they are.
    FormFields f = parseFormEncoded("act=getWebData&paramstr=%5B%7B%7D%5D&a+b=c+d&flag&&x=%zz%4");
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0], (std::pair<std::string, std::string>{"act", "getWebData"}));
    EXPECT_EQ(f[1].second, "[{}]");
    EXPECT_EQ(f[2], (std::pair<std::string, std::string>{"a b", "c d"}));
    EXPECT_EQ(f[3], (std::pair<std::string, std::string>{"flag", ""}));
    EXPECT_EQ(f[4].second, "%zz%4");  // broken escapes stay as sent
    // With false a plus sign stays a plus, as a URL path needs, while escapes decode in either
    // letter case.
    EXPECT_EQ(decodePercent("/a%2e%2E+b", false), "/a..+b");
}

TEST(GatewayForm, MultipartParts) {
    const std::string body =
        "preamble\r\n"
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"act\"\r\n\r\n"
        "postReplyGongDan\r\n"
        "--XyZ\r\n"
        "content-disposition: form-data; name=\"file\"; filename=\"a;b \\\"c\\\".png\"\r\n"
        "Content-Type: image/png\r\n\r\n"
        "\x89PNG\r\n--XyZnot-a-boundary\r\n\r\n"
        "--XyZ--\r\nepilogue";
    // Text before the first delimiter and after the closing one is ignored, and header names match
    // in any case. The file's content holds a line that begins like the delimiter but goes on with
    // other text, so it must not end the part.
    auto parts = parseMultipart(body, "XyZ");
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].name, "act");
    EXPECT_EQ((*parts)[0].content, "postReplyGongDan");
    EXPECT_FALSE((*parts)[0].isFile);
    EXPECT_EQ((*parts)[1].name, "file");
    EXPECT_EQ((*parts)[1].filename, "a;b \"c\".png");
    EXPECT_EQ((*parts)[1].contentType, "image/png");
    // The body has two line breaks before the closing delimiter. The last belongs to the
    // delimiter, so only one remains in the content.
    EXPECT_EQ((*parts)[1].content, "\x89PNG\r\n--XyZnot-a-boundary\r\n");

    const struct {
        const char* what;
        std::string body;
    } malformed[] = {
        {"no boundary at all", "just text"},
        {"no closing delimiter", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv"},
        {"a part without a name", "--XyZ\r\nContent-Type: text/plain\r\n\r\nv\r\n--XyZ--"},
        {"a header line without a colon", "--XyZ\r\nbroken\r\n\r\nv\r\n--XyZ--"},
        {"no blank line after the headers", "--XyZ\r\nContent-Disposition: form-data; name=\"a\""},
    };
    // One defect anywhere rejects the whole body; parts read before it are not handed back.
    for (const auto& m : malformed) EXPECT_FALSE(parseMultipart(m.body, "XyZ")) << m.what;

    // The leading dashes are part of the boundary's value. Quotes around a value are removed, but
    // a space inside them is kept.
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=----abc"), "----abc");
    EXPECT_EQ(multipartBoundary("Multipart/Form-Data;boundary=\"q r\""), "q r");
    EXPECT_FALSE(multipartBoundary("application/x-www-form-urlencoded"));
    EXPECT_FALSE(multipartBoundary("multipart/form-data"));
}

TEST(GatewayTerminalText, ControlCharactersAreShownEscaped) {
    // The C1 row is split into two literals because a hex escape would swallow the digits 31 that
    // follow. U+009B and the no-break space share the lead byte C2, so that byte alone cannot
    // decide what gets escaped.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"普通标题", "普通标题"},
        {"\x1b[2J\x1b[Hforged", "\\x1b[2J\\x1b[Hforged"},
        {"a\tb\r\nc\x7f", "a\\x09b\\x0d\\x0ac\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},            // C1 CSI
        {"\xc2\xa0", "\xc2\xa0"},  // no-break space is text
        {"C:\\x1b", "C:\\\\x1b"},  // a typed escape cannot pass for a real one
    };
    for (const auto& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace aq::gw
