#pragma once
// The service pages' commands on a real client against the real service.
#include <httplib.h>

#include <cstdlib>
#include <optional>

#include "app/commands.h"
#include "app/gateway_acts.h"
#include "app/service_pages.h"
#include "client_fixture.h"
#include "gateway_process.h"

namespace aq::test {

class ServicePagesTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        service = std::make_unique<GatewayProcess>(AQ_GATEWAY_BIN, AQ_TEST_DATA_DIR, dir);
        connect(service->url());
        pages = std::make_unique<ServicePages>(
            commands, ServicePagesContext{*cache, *users, *gateway, "https://aqualith.example",
                                          [] {
                                              return std::int64_t{1798761599000};  // 2026-12-31 23:59:59 UTC
                                          },
                                          dir / "pictures"});
    }
    void TearDown() override {
        pages.reset();
        service.reset();
        ClientFixture::TearDown();
    }

    // Runs a command to its end; a rejection fails the test.
    nlohmann::json invoke(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        std::optional<CommandReply> got;
        commands.invoke(name, args, [&](CommandReply r) { got = std::move(r); });
        wait([&] { return got.has_value(); });
        if (!got) return nullptr;
        EXPECT_TRUE(got->ok) << name << ": " << got->error;
        return got->result;
    }

    template <typename Send>
    GatewayResult run(Send send) {
        std::optional<GatewayResult> out;
        send([&](const GatewayResult& r) { out = r; });
        wait([&] { return out.has_value(); });
        return out.value_or(GatewayResult{});
    }

    std::string dev(const std::string& path) {
        httplib::Client c(service->url());
        auto res = c.Get(path.c_str());
        return res && res->status == 200 ? res->body : std::string();
    }

    // Registration as the login page does it; `inviteCode` goes out as the service's YQCode field.
    void registerUser(const std::string& phone, const std::string& inviteCode = "") {
        gateway->ensureSessionId("login");
        wait([&] { return !gateway->sessionId().empty(); });
        std::optional<std::string> picture;
        gateway->fetchCaptcha([&](std::string p, std::string) { picture = p; });
        wait([&] { return picture.has_value(); });
        const std::string captcha = dev("/dev/captcha?sessionid=" + gateway->sessionId());
        ASSERT_FALSE(captcha.empty());
        GatewayResult sms = run([&](GatewayDone d) { sendPhoneCode(*gateway, {}, phone, captcha, d); });
        ASSERT_EQ(sms.reply.value("code", -1), 0) << sms.reply.dump() << sms.error;
        const std::string code = dev("/dev/sms?phone=" + phone);
        FormFields fields{{"act", "regNewUser"},
                          {"username", phone},
                          {"password", "Passw0rd!"},
                          {"codeCaptcha", captcha},
                          {"codePhone", code}};
        if (!inviteCode.empty()) fields.emplace_back("YQCode", inviteCode);
        GatewayResult reg = call(fields);
        ASSERT_EQ(reg.reply.value("code", -1), 0) << reg.reply.dump() << reg.error;
        users->setUserData(reg.reply["user"]);
        httplib::Client c(service->url());
        c.Post("/dev/clock", "advance=61", "application/x-www-form-urlencoded");  // past the SMS gap
    }

    // The staff's answer through the service's command line.
    void staffReply(const std::string& gid, const std::string& text) {
        std::string cmd = std::string("'") + AQ_GATEWAY_BIN + "' --db '" + (dir / "service.db").string() +
                          "' staff reply " + gid + " '" + text + "' > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    Commands commands;
    std::unique_ptr<GatewayProcess> service;
    std::unique_ptr<ServicePages> pages;
};

inline const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

// Base64 of the bytes, as the page hands a chosen file over.
inline std::string base64(const std::string& bytes) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace aq::test
