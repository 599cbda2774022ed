/*
 * Exercises a running gateway over HTTP, from reference data and option sync to invitations,
 * updates, static files, development endpoints and protocol errors. Each test starts its own
 * Gateway, so exact row counts such as four users depend on nothing another test did. Named
 * operations go through act, which returns the parsed reply, while get and postRaw are used where
 * the HTTP status or headers matter. In the replies, code 0 means success and msg carries the text
 * of a refusal. Tests that sign in register an account first and pass its tokens along with the
 * fields.
 */
#include <fstream>

#include "harness.h"

namespace aq::gw::test {
namespace {

TEST(GatewayWebData, ServesRequestedItemsWithoutLogin) {
    Gateway g;
    // The reply is an object keyed by type and param joined with an underscore. The third item
    // repeats the first, so both land on datebase_pipe and three requests give two entries.
    Json r =
        g.act("getWebData", {{"paramstr", R"([{"type":"datebase","param":"pipe"},{"type":"calcbook","param":"01001"},)"
                                          R"({"type":"datebase","param":"pipe"}])"}});
    ASSERT_EQ(r["code"], 0) << r.dump();
    EXPECT_EQ(r["data"].size(), 2u);
    EXPECT_EQ(r["data"]["datebase_pipe"], sampleReferenceItems()["datebase_pipe"]);
    // The value is expected still percent-encoded: the gateway passes it on without decoding it.
    EXPECT_EQ(r["data"]["calcbook_01001"], "%E8%AE%A1%E7%AE%97%E4%B9%A6");

    // A well-formed request for an unknown item fails with the joined key in the message, which
    // sets it apart from the malformed requests below.
    r = g.act("getWebData", {{"paramstr", R"([{"type":"datebase","param":"nosuch"}])"}});
    EXPECT_EQ(r["code"], 1);
    EXPECT_EQ(r["msg"], "没有找到请求的数据：datebase_nosuch");

    // Covers an empty string, an empty array, a non-array, text that is not JSON, an absent param,
    // a type with path characters, a numeric type and an element that is not an object. They share
    // one message, so the failing input is printed to tell them apart.
    for (const char* bad :
         {"", "[]", "{}", "not json", R"([{"type":"datebase"}])", R"([{"type":"../datebase","param":"pipe"}])",
          R"([{"type":1,"param":"pipe"}])", R"(["datebase_pipe"])"}) {
        r = g.act("getWebData", {{"paramstr", bad}});
        EXPECT_EQ(r["msg"], "请求参数不正确") << bad;
    }
}

TEST(GatewayWebData, ExpiredTokensDoNotBlockReferenceData) {
    Gateway g;
    // The item exists, so the unusable tokens are the only thing that could spoil this call. An
    // act that needs a login would answer 103 here.
    Json r = g.act("getWebData", {{"paramstr", R"([{"type":"datebase","param":"density"}])"},
                                  {"accessToken", "stale"},
                                  {"refreshToken", "stale"}});
    EXPECT_EQ(r["code"], 0);
}

TEST(GatewaySyncOption, NewerSideWins) {
    Gateway g;
    Account a = g.registerUser("13000000001");
    // Each call sends the whole option set with its modification time as text; the reply holds
    // whichever copy won, so one call both writes and reads.
    auto sync = [&](const std::string& mt, const std::string& options) {
        return g.act("syncOption", withTokens({{"modifyTime", mt}, {"options", options}}, a));
    };
    // Nothing is stored yet, so this first copy is accepted and sets the time that later calls are
    // measured against.
    Json r = sync("1000", R"({"decimalPlaces":3,"syncOption":true})");
    ASSERT_EQ(r["code"], 0) << r.dump();
    EXPECT_EQ(r["data"]["modifyTime"], 1000);
    EXPECT_EQ(r["data"]["options"]["decimalPlaces"], 3);

    r = sync("999", R"({"decimalPlaces":1})");
    EXPECT_EQ(r["data"]["modifyTime"], 1000) << "an older copy gets the stored one";
    EXPECT_EQ(r["data"]["options"]["decimalPlaces"], 3);
    // Time 0 is valid but older than the stored 1000, so the call works as a plain read. The last
    // check of this test uses it that way.
    r = sync("0", R"({"decimalPlaces":1})");
    EXPECT_EQ(r["data"]["options"]["decimalPlaces"], 3);

    // One unit later is enough: 1001 beats 1000 and replaces the value 3 with 5.
    r = sync("1001", R"({"decimalPlaces":5})");
    EXPECT_EQ(r["data"]["modifyTime"], 1001);
    EXPECT_EQ(r["data"]["options"]["decimalPlaces"], 5);

    // Options are per user.
    Account b = g.registerUser("13000000002");
    // Time 5 is far below the 1001 stored for the first account, yet it wins, because this account
    // has no copy of its own.
    r = g.act("syncOption", withTokens({{"modifyTime", "5"}, {"options", R"({"decimalPlaces":0})"}}, b));
    EXPECT_EQ(r["data"]["options"]["decimalPlaces"], 0);

    // The first four use 2000, newer than the stored 1001, so age cannot be what refuses them. The
    // padded one is still valid JSON, which leaves its length as the reason. The last two have
    // acceptable options and a bad time: negative, or digits followed by letters.
    const std::pair<std::string, std::string> bad[] = {
        {"2000", "[1,2]"},
        {"2000", "not json"},
        {"2000", R"({"a":{"nested":1}})"},
        {"2000", std::string(20000, ' ') + "{}"},
        {"-5", "{}"},
        {"12abc", "{}"},
    };
    for (const auto& [mt, options] : bad) EXPECT_EQ(sync(mt, options)["code"], 1) << mt << options;
    EXPECT_EQ(sync("0", "{}")["data"]["modifyTime"], 1001) << "refusals changed nothing";
}

TEST(GatewayInvitations, CodeLinkAndInvitedUsers) {
    Gateway g;
    Account a = g.registerUser("12900000001");
    Json r = g.act("getInviteData", withTokens({}, a));
    ASSERT_EQ(r["code"], 0);
    const std::string code = r["data"]["YQCode"];
    EXPECT_EQ(code.size(), 8u);
    // The link must carry the same code that is returned separately, so both ways of inviting lead
    // to the same account.
    EXPECT_NE(r["data"]["YQURL"].get<std::string>().find("/download.html?yq=" + code), std::string::npos);
    EXPECT_FALSE(r["data"]["YQTip"].get<std::string>().empty());
    EXPECT_EQ(r["data"]["YQSuccessNum"], 0);

    // Two accounts use the code and the third does not, so the expected total is 2 and not 3.
    g.registerUser("12900000002", "Passw0rd!", code);
    g.registerUser("12900000003", "Passw0rd!", code);
    g.registerUser("12900000004");
    r = g.act("getInviteData", withTokens({}, a));
    EXPECT_EQ(r["data"]["YQSuccessNum"], 2);
    ASSERT_EQ(r["data"]["YQData"].size(), 2u);
    // The display name ends in the last four digits of the phone: 12900000003 becomes 用户0003. It
    // registered after 0002 and therefore comes first.
    EXPECT_EQ(r["data"]["YQData"][0][0], "用户0003") << "newest first";
    // Nineteen characters is the length of a date and time written as YYYY-MM-DD HH:MM:SS.
    EXPECT_EQ(r["data"]["YQData"][0][1].get<std::string>().size(), 19u);
    EXPECT_EQ(r["data"]["YQData"][0][2], 1);

    // An unknown code must stop the registration and not just be ignored. The helper throws on
    // refusal, and the count stays at the inviter plus three.
    EXPECT_THROW(g.registerUser("12900000005", "Passw0rd!", "NOSUCHCD"), std::runtime_error);
    EXPECT_EQ(g.count("users"), 4);
}

TEST(GatewayUpdates, CheckUpdateManifestAndWhatsNew) {
    auto files = makeTempDir("files");
    std::filesystem::create_directories(files / "releases");
    std::filesystem::create_directories(files / "whatsnew");
    {
        // In the raw string \n stays a JSON escape and becomes a line break only when parsed. Each
        // temporary stream closes at the end of its statement, so the files are complete before
        // the gateway starts.
        std::ofstream(files / "releases" / "manifest.json") << R"({"version":"1.3.5","version_code":19,
      "notes":"修复问题\n提升速度","pub_date":"2026-12-10T00:00:00Z",
      "platforms":{"windows-x86_64":{"url":"/apis/releases/Aqualith_1.3.5_x64-setup.exe","signature":"c2ln"}}})";
        std::ofstream(files / "releases" / "Aqualith_1.3.5_x64-setup.exe") << "package";
        std::ofstream(files / "whatsnew" / "18.txt") << "第一条\n第二条";
    }
    // Pointing files at the temporary directory makes the gateway announce this manifest in place
    // of the shipped one.
    Gateway g({.dev = true, .files = files, .http = {}, .proxy = {}});
    Json r = g.act("checkUpdate");
    ASSERT_EQ(r["code"], 0);
    EXPECT_EQ(r["data"]["ver4update"], "1.3.5");
    EXPECT_EQ(r["data"]["ver4show"], "V1.3.5");
    EXPECT_EQ(r["data"]["memo"], "修复问题\n提升速度");
    // The manifest has version_code 19, so a client that already reports 19 gets success with
    // empty data.
    r = g.act("checkUpdate", {{"ver", "19"}});  // the first of two ver fields counts
    EXPECT_TRUE(r["data"].empty());

    auto m = g.get("/apis/api_gateway.php?act=updateManifest");
    ASSERT_EQ(m->status, 200);
    Json manifest = Json::parse(m->body);
    EXPECT_EQ(manifest["version"], "1.3.5");
    // The manifest holds a path without a host; the gateway has to put its own address and port in
    // front of it.
    const std::string url = manifest["platforms"]["windows-x86_64"]["url"];
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(g.port()) + "/apis/releases/Aqualith_1.3.5_x64-setup.exe");
    EXPECT_EQ(manifest["platforms"]["windows-x86_64"]["signature"], "c2ln");
    // Cutting the URL back to its path and fetching it proves that the announced package can
    // really be downloaded.
    EXPECT_EQ(g.get(url.substr(url.find("/apis")))->body, "package");

    r = g.act("getWhatsNew");
    EXPECT_EQ(r["data"]["whatsNew"], "第一条\n第二条");

    // The file is removed while the gateway runs, so the change must show without a restart: 204
    // for the manifest and an ordinary reply without an update.
    std::filesystem::remove(files / "releases" / "manifest.json");
    EXPECT_EQ(g.get("/apis/api_gateway.php?act=updateManifest")->status, 204);
    r = g.act("checkUpdate");
    EXPECT_EQ(r["code"], 0);
    EXPECT_TRUE(r["data"].empty());
    std::filesystem::remove_all(files);
}

TEST(GatewayUpdates, ShippedFilesAnnounceTheRunningVersion) {
    Gateway g;
    Json r = g.act("checkUpdate");
    EXPECT_EQ(r["code"], 0);
    EXPECT_TRUE(r["data"].empty());
    EXPECT_EQ(r["msg"], "当前已是最新版本");
    r = g.act("getWhatsNew");
    EXPECT_EQ(r["code"], 0);
    EXPECT_FALSE(r["data"]["whatsNew"].get<std::string>().empty());
    auto m = g.get("/apis/api_gateway.php?act=updateManifest");
    // This literal follows the shipped manifest, so a release that changes the version there has
    // to change it here too.
    EXPECT_EQ(Json::parse(m->body)["version"], "1.3.4");
}

TEST(GatewayStatic, PagesAndPictures) {
    Gateway g;
    // Types are compared as whole strings, so the charset is part of what is checked for the
    // pages.
    const std::pair<std::string, std::string> files[] = {
        {"/apis/images/update_bg_top.png", "image/png"},
        {"/apis/images/update_close.png", "image/png"},
        {"/apis/images/add_qqun.png", "image/png"},
        {"/apis/images/avatar.png", "image/png"},
        {"/download.html", "text/html; charset=utf-8"},
        {"/join-group.html", "text/html; charset=utf-8"},
        {"/user-agreement.html", "text/html; charset=utf-8"},
        {"/privacy-policy.html", "text/html; charset=utf-8"},
        {"/", "text/html; charset=utf-8"},
    };
    for (const auto& [path, type] : files) {
        auto res = g.get(path);
        // A failed connection gives an empty result, so this has to stop the test before res is
        // dereferenced.
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), type) << path;
        EXPECT_GT(res->body.size(), 100u) << path;
    }
    EXPECT_NE(g.get("/user-agreement.html")->body.find("用户协议"), std::string::npos);
    // Tries to leave the served directories with plain and percent-encoded dots and slashes, then
    // an unknown picture, a path outside them and a hidden name. Each must look like an ordinary
    // unknown file.
    for (const char* path :
         {"/apis/images/../../pages/index.html", "/apis/images/%2e%2e%2fx.png", "/apis/releases/..%2fmanifest.json",
          "/apis/images/nosuch.png", "/etc/passwd", "/apis/images/.hidden.png"})
        EXPECT_EQ(g.get(path)->status, 404) << path;
}

TEST(GatewayDev, EndpointsExistOnlyWithDev) {
    Gateway g({.dev = false, .files = {}, .http = {}, .proxy = {}});
    std::string s = g.session();
    // A captcha is issued first, so the 404 answers below cannot be put down to there being none
    // to show.
    ASSERT_EQ(g.get("/apis/api_gateway.php?act=getCaptcha", {{"sessionid", s}})->status, 200);
    for (const std::string& path :
         {std::string("/dev/sms?phone=13800000000"), "/dev/captcha?sessionid=" + s, std::string("/dev/captcha")})
        EXPECT_EQ(g.get(path)->status, 404) << path;
    httplib::Client cli("127.0.0.1", g.port());
    EXPECT_EQ(cli.Post("/dev/clock", "advance=100", "application/x-www-form-urlencoded")->status, 404);
}

// Through a front server every caller arrives from its address: the limits and
// the test endpoints go by the caller it names instead.
TEST(GatewayDev, BehindAFrontServerTheNamedCallerCounts) {
    // The proxy setting names the front server's address, which is also where this test connects
    // from; X-Real-IP then decides who the caller is.
    Gateway g({.dev = true, .files = {}, .http = {}, .proxy = "127.0.0.1"});
    std::string s = g.session();
    ASSERT_EQ(g.get("/apis/api_gateway.php?act=getCaptcha", {{"sessionid", s}})->status, 200);
    EXPECT_EQ(g.get("/dev/captcha", {{"X-Real-IP", "127.0.0.1"}})->status, 200);
    EXPECT_EQ(g.get("/dev/captcha", {{"X-Real-IP", "203.0.113.5"}})->status, 404)
        << "a remote caller relayed by the front server is not this machine";

    // Asks for a session on behalf of the given caller and returns only the reply code, 0 when
    // granted and 1 when refused.
    auto sessionFor = [&](const std::string& caller) {
        auto res = g.postRaw("act=getSessionID", "application/x-www-form-urlencoded", {{"X-Real-IP", caller}});
        return Json::parse(res->body)["code"].get<int>();
    };
    // The limit is 120 sessions for one caller: the calls with i from 0 to 119 succeed and the
    // next one is refused.
    for (int i = 0; i < 120; ++i) ASSERT_EQ(sessionFor("203.0.113.5"), 0) << i;
    EXPECT_EQ(sessionFor("203.0.113.5"), 1);
    EXPECT_EQ(sessionFor("198.51.100.7"), 0) << "another caller behind the same front server";
}

TEST(GatewayProtocol, UnknownActsMethodsAndOversizedForms) {
    Gateway g;
    auto res = g.postRaw("act=dropTables", "application/x-www-form-urlencoded");
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(Json::parse(res->body)["msg"], "未知的操作");
    res = g.get("/apis/api_gateway.php?act=getSessionID");
    EXPECT_EQ(res->status, 405);
    // The padding alone is 300 * 1024 = 307200 bytes. The act itself is valid, so only the size
    // can cause the refusal, which still comes with a JSON body.
    res = g.postRaw("act=getSessionID&pad=" + std::string(300 << 10, 'a'), "application/x-www-form-urlencoded");
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(Json::parse(res->body)["code"], 1);
    // Both the GET and the oversized form named getSessionID; a count of zero shows that neither
    // got as far as creating a session.
    EXPECT_EQ(g.count("sessions"), 0);
}

}  // namespace
}  // namespace aq::gw::test
