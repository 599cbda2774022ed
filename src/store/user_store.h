#pragma once
// The account record, persisted whole under "J3iRu8sM" after every change.
// The two session tokens are kept protected at rest (TokenProtector).
#include <functional>
#include <string>
#include <nlohmann/json.hpp>

#include "store/local_store.h"
#include "store/token_protect.h"

namespace aq {

struct UserRecord {
    std::string uid, userName, nickName, avatarPath, loginType, accessToken, refreshToken;
    bool haveGDReply = false;

    bool operator==(const UserRecord&) const = default;
};

inline constexpr const char* kUserStoreKey = "J3iRu8sM";

class UserStore {
public:
    // Reads the stored record over the defaults; an unreadable record is ignored.
    UserStore(LocalStore& store, TokenProtector& protector);

    const UserRecord& get() const { return user_; }

    // uid, userName, nickName, avatarPath from the reply's user record and
    // loginType "TEL"; tokens and haveGDReply stay.
    void setUserData(const nlohmann::json& user);
    void clearUserData();
    bool isLoggedInUser() const;
    void setTokens(const std::string& accessToken, const std::string& refreshToken);
    void setHaveGDReply(bool value);
    // Several changes made together: one write.
    void update(const std::function<void(UserRecord&)>& change);

private:
    void restore();
    void write();

    LocalStore& store_;
    TokenProtector& protector_;
    UserRecord user_;
};

}  // namespace aq
