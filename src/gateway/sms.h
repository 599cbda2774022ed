#pragma once
// Text messages: no provider is reachable, so each message is appended to an
// outbox file that an operator (or a test) reads.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace aq::gw {

class Db;

class Outbox {
public:
    explicit Outbox(std::filesystem::path file) : file_(std::move(file)) {}
    void send(const std::string& phone, const std::string& text, int64_t now);
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::mutex mu_;
};

// A fresh single-use code for the phone, replacing any earlier one.
std::string issueSmsCode(Db& db, const std::string& phone, int64_t now);
// True once for the right code within its life; wrong codes count against it.
bool consumeSmsCode(Db& db, const std::string& phone, const std::string& given, int64_t now);
void pruneSmsCodes(Db& db, int64_t now);

}  // namespace aq::gw
