// The HTTP layer's bounds, over raw loopback connections.
#include <fstream>
#include <thread>

#include "harness.h"
#include "raw_socket.h"

namespace aq::gw::test {
namespace {

// An accepted request adds one row to sessions, so the count tells whether the service acted on a
// request or only answered it.
const std::string kSessionBody = "act=getSessionID&ver=18";

// Encodes body in chunks of at most piece bytes and adds the zero chunk that ends it. The 23 bytes
// of kSessionBody with piece 5 give chunks of 5, 5, 5, 5 and 3. piece must not be 0, or the loop
// would not advance.
std::string chunked(const std::string& body, size_t piece) {
    std::string out;
    char size[32];
    for (size_t i = 0; i < body.size(); i += piece) {
        size_t n = std::min(piece, body.size() - i);
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size + body.substr(i, n) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::optional<RawReply> roundTrip(int port, const std::string& request) {
    RawConn c(port);
    if (!c.ok() || !c.send(request)) return std::nullopt;
    return c.reply();
}

TEST(GatewayHttp, OversizedHeadersAreRefusedWith431) {
    Gateway g;
    std::string manyFields, longField = "X-Pad: " + std::string(20000, 'a') + "\r\n";
    // A hundred fields of 9 or 10 bytes come to 990 bytes, so this case meets the bound on the
    // number of fields and not one on their size.
    for (int i = 0; i < 100; ++i) manyFields += "X-F" + std::to_string(i) + ": v\r\n";
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"100 header fields", formPost(kSessionBody, manyFields)},
        {"one field of 20 KB", formPost(kSessionBody, longField)},
        {"a request line of 20 KB", "GET /apis/images/" + std::string(20000, 'a') + ".png HTTP/1.1\r\nHost: x\r\n\r\n"},
    };
    for (const auto& c : cases) {
        auto r = roundTrip(g.port(), c.request);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 431) << c.what;
    }
    // The first two cases carried a valid body, which must not have been acted on.
    EXPECT_EQ(g.count("sessions"), 0);
    // Endless short header lines: refused once the bound is reached, not buffered.
    // Sent in one piece: the service reads it all and answers before it closes.
    RawConn endless(g.port());
    std::string lines = "POST /apis/api_gateway.php HTTP/1.1\r\n";
    // 16000 bytes of short lines with no blank line behind them: the service has to answer
    // although the headers never end.
    for (int i = 0; i < 2000; ++i) lines += "X-A: b\r\n";
    ASSERT_TRUE(endless.send(lines));
    auto r = endless.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 431);
    // Within bounds the same request is answered.
    r = roundTrip(g.port(), formPost(kSessionBody));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(Json::parse(r->body)["code"], 0);
}

TEST(GatewayHttp, BodiesAreBoundWhateverTheirEncoding) {
    Gateway g;
    // A chunked form is read like any other.
    auto r = roundTrip(g.port(),
                       "POST /apis/api_gateway.php HTTP/1.1\r\nHost: x\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n" +
                           chunked(kSessionBody, 5));
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->body)["code"], 0);
    // The baseline for the next case, which must leave the count at 1.
    EXPECT_EQ(g.count("sessions"), 1);

    // Chunked past the limit: 413 with the service's envelope, nothing done.
    const std::string form = kSessionBody + "&pad=" + std::string(300 << 10, 'a');
    r = roundTrip(g.port(),
                  "POST /apis/api_gateway.php HTTP/1.1\r\nHost: x\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n" +
                      chunked(form, 4096));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(Json::parse(r->body)["msg"], "上传的数据过大");
    EXPECT_EQ(g.count("sessions"), 1);

    // A multipart body streamed in chunks without end is cut at the limit.
    RawConn c(g.port());
    ASSERT_TRUE(
        c.send("POST /apis/api_gateway.php HTTP/1.1\r\nHost: x\r\n"
               "Content-Type: multipart/form-data; boundary=zz\r\n"
               "Transfer-Encoding: chunked\r\n\r\n"));
    // One chunk of 1 MiB and the closing "0\r\n\r\n", whose 5 bytes are cut off below so that the
    // body stays open.
    const std::string piece = chunked(std::string(1 << 20, 'm'), 1 << 20);
    const std::string oneChunk = piece.substr(0, piece.size() - 5);  // without the last chunk
    // Each of the 12 sends must succeed, so the service may not drop the connection while the
    // client is still writing; the reply is read only afterwards.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(c.send(oneChunk)) << i;
    r = c.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);

    // A declared length beyond the limit is refused before any of it is sent.
    RawConn d(g.port());
    // Only the headers are sent, declaring 200 MiB. The service must decide from the length alone;
    // a 100 reply inviting the body would fail the status check.
    ASSERT_TRUE(
        d.send("POST /apis/api_gateway.php HTTP/1.1\r\nHost: x\r\n"
               "Content-Type: multipart/form-data; boundary=zz\r\n"
               "Content-Length: 209715200\r\nExpect: 100-continue\r\n\r\n"));
    r = d.reply(Millis(3000));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
}

TEST(GatewayHttp, ExpectContinueGetsTheBodyRead) {
    Gateway g;
    RawConn c(g.port());
    ASSERT_TRUE(
        c.send("POST /apis/api_gateway.php HTTP/1.1\r\nHost: x\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\n"
               "Expect: 100-continue\r\nContent-Length: " +
               std::to_string(kSessionBody.size()) + "\r\n\r\n"));
    auto cont = c.reply(Millis(3000));
    ASSERT_TRUE(cont);
    // The interim reply must come before the body is sent. A service that waited silently for the
    // body would let this read run into its 3 s.
    EXPECT_EQ(cont->status, 100);
    ASSERT_TRUE(c.send(kSessionBody));
    auto r = c.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(Json::parse(r->body)["code"], 0);
}

TEST(GatewayHttp, DownloadsServeOneRangeAtMost) {
    auto files = makeTempDir("ranges");
    std::filesystem::create_directories(files / "releases");
    std::string bytes;
    // The byte at offset i is 'a' + i % 26, so a range that is off by one shows in its content and
    // not only in its length.
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>('a' + i % 26);
    std::ofstream(files / "releases" / "pkg.bin", std::ios::binary) << bytes;
    Gateway g({.dev = true, .files = files, .http = {}, .proxy = {}});
    const std::string size = std::to_string(bytes.size());
    // An empty contentRange means that the header must be absent. An end past the file is cut to
    // its last byte, 99999, and "-5" means the last five bytes. Offset 100000 is the first one
    // past the end, hence 416, whose header gives only the size.
    const struct {
        const char* range;
        int status;
        std::string body;
        std::string contentRange;
    } cases[] = {
        {nullptr, 200, bytes, ""},
        {"bytes=0-9", 206, bytes.substr(0, 10), "bytes 0-9/" + size},
        {"bytes=99990-", 206, bytes.substr(99990), "bytes 99990-99999/" + size},
        {"bytes=-5", 206, bytes.substr(99995), "bytes 99995-99999/" + size},
        {"bytes=50000-200000", 206, bytes.substr(50000), "bytes 50000-99999/" + size},
        {"bytes=0-,0-,0-", 416, "", "bytes */" + size},
        {"bytes=0-1,5-6", 416, "", "bytes */" + size},
        {"bytes=100000-", 416, "", "bytes */" + size},
        {"bytes=9-3", 200, bytes, ""},  // not a valid range: ignored
        {"items=0-3", 200, bytes, ""},  // not a unit we know: ignored
    };
    for (const auto& c : cases) {
        std::string req = "GET /apis/releases/pkg.bin HTTP/1.1\r\nHost: x\r\n";
        if (c.range) req += std::string("Range: ") + c.range + "\r\n";
        auto r = roundTrip(g.port(), req + "\r\n");
        const char* what = c.range ? c.range : "no range";
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, c.status) << what;
        // Compared inside EXPECT_TRUE so that a failure prints the length and not 100000 bytes of
        // text.
        EXPECT_TRUE(r->body == c.body) << what << ": " << r->body.size() << " bytes";
        EXPECT_EQ(r->header("Content-Range"), c.contentRange) << what;
    }
    RawConn c(g.port());
    ASSERT_TRUE(c.send("HEAD /apis/releases/pkg.bin HTTP/1.1\r\nHost: x\r\n\r\n"));
    // A HEAD reply names the length of a body that it does not send. A reader going by
    // Content-Length would wait here for 100000 bytes that never come.
    auto head = c.reply(Millis(10000), true, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Length"), size);
    // No body followed: the next request on the connection is answered as such.
    ASSERT_TRUE(c.send("GET /apis/releases/pkg.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=0-2\r\n\r\n"));
    auto next = c.reply();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 206);
    EXPECT_EQ(next->body, "abc");
    std::filesystem::remove_all(files);
}

TEST(GatewayHttp, SlowAndIdleConnectionsAreClosedAndCapped) {
    // Small limits keep the test short: 400 ms for the headers and four connections from one
    // address.
    HttpLimits l;
    l.headerDeadline = Millis(400);
    l.maxConnectionsPerAddress = 4;
    Gateway g({.dev = true, .files = {}, .http = l, .proxy = {}});

    RawConn idle(g.port());
    RawConn slow(g.port());
    ASSERT_TRUE(slow.send("POST /apis/api_gateway.php HTTP/1.1\r\n"));
    std::thread trickle([&] {
        // A byte every 100 ms, well within the 400 ms, so the connection is never quiet for long
        // and must be closed all the same. The loop ends early once a send fails.
        for (int i = 0; i < 10 && slow.send("X"); ++i) std::this_thread::sleep_for(Millis(100));
    });
    EXPECT_TRUE(idle.closedWithin(Millis(3000)));
    EXPECT_TRUE(slow.closedWithin(Millis(3000)));
    trickle.join();

    // The fifth connection from one address is turned away; another address is not.
    std::vector<RawConn> held;
    for (int i = 0; i < 4; ++i) held.emplace_back(g.port());
    // Long enough for the service to count the four, and short enough that the 400 ms deadline has
    // not closed them yet.
    std::this_thread::sleep_for(Millis(50));
    RawConn fifth(g.port());
    // Nothing was sent on this connection: the refusal comes on connecting, before any request.
    auto r = fifth.reply(Millis(2000));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    RawConn other(g.port(), "127.0.0.2");
    ASSERT_TRUE(other.send(formPost(kSessionBody)));
    r = other.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Once they have gone, the address is served again.
    held.clear();
    // Gives the service time to notice the closed sockets and lower its count for the address.
    std::this_thread::sleep_for(Millis(100));
    r = roundTrip(g.port(), formPost(kSessionBody));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

}  // namespace
}  // namespace aq::gw::test
