/*
 * Keeps one account record in memory and mirrors it to a single key of the local store. The
 * constructor reads it once; later reads come from memory, and each setter goes through update,
 * which changes the record and then writes it whole. Only the tokens are encrypted, and the JSON
 * around them is merely encoded. Callers are not told whether a write succeeded.
 */
#include "store/user_store.h"

#include "calc/blanks.h"
#include "store/store_json.h"
#include "store/text_codec.h"

namespace aq {

// Both objects are held by reference and must outlive this one.
UserStore::UserStore(LocalStore& store, TokenProtector& protector) : store_(store), protector_(protector) { restore(); }

void UserStore::restore() {
    try {
        std::string text = store_.get(kUserStoreKey);
        if (text.empty()) return;
        auto record = nlohmann::json::parse(decodeText(text));
        if (!record.is_object()) return;
        // Filled apart from user_ and moved over at the end, so an exception halfway leaves the
        // defaults and not half a record.
        UserRecord user;
        auto text_of = [&](const char* name, std::string& field) {
            if (auto it = record.find(name); it != record.end()) readText(*it, field);
        };
        text_of("uid", user.uid);
        text_of("userName", user.userName);
        text_of("nickName", user.nickName);
        text_of("avatarPath", user.avatarPath);
        text_of("loginType", user.loginType);
        text_of("accessToken", user.accessToken);
        text_of("refreshToken", user.refreshToken);
        if (auto it = record.find("haveGDReply"); it != record.end()) readFlag(*it, user.haveGDReply);
        // A token that cannot be opened here (other user or machine) is no
        // token: the user logs in again.
        user.accessToken = protector_.unprotect(user.accessToken).value_or("");
        user.refreshToken = protector_.unprotect(user.refreshToken).value_or("");
        user_ = std::move(user);
    } catch (const std::exception&) {
        // An unreadable record leaves the defaults.
    }
}

void UserStore::write() {
    try {
        nlohmann::ordered_json record;
        record["uid"] = user_.uid;
        record["userName"] = user_.userName;
        record["nickName"] = user_.nickName;
        record["avatarPath"] = user_.avatarPath;
        record["loginType"] = user_.loginType;
        // protect can throw when no key can be had; set is then not reached and the stored record
        // stays as it was.
        record["accessToken"] = protector_.protect(user_.accessToken);
        record["refreshToken"] = protector_.protect(user_.refreshToken);
        record["haveGDReply"] = user_.haveGDReply;
        store_.set(kUserStoreKey, encodeText(record.dump()));
    } catch (const std::exception&) {
        // A failed write changes nothing the user can act on; the record in
        // memory stays current for this run.
    }
}

void UserStore::update(const std::function<void(UserRecord&)>& change) {
    // If change throws, the exception reaches the caller and nothing is written, but what it had
    // already altered in user_ remains.
    change(user_);
    write();
}

void UserStore::setUserData(const nlohmann::json& user) {
    update([&](UserRecord& u) {
        auto take = [&](const char* name, std::string& field) {
            auto it = user.find(name);
            // Unlike in restore, a missing or unusable member clears the field, so nothing of an
            // earlier account stays behind.
            if (it == user.end() || !readText(*it, field)) field.clear();
        };
        // A reply that is no object, such as null, clears the same four fields.
        if (!user.is_object()) {
            u.uid.clear(), u.userName.clear(), u.nickName.clear(), u.avatarPath.clear();
        } else {
            take("uid", u.uid);
            take("userName", u.userName);
            take("nickName", u.nickName);
            take("avatarPath", u.avatarPath);
        }
        u.loginType = "TEL";
    });
}

void UserStore::clearUserData() {
    // Drops the tokens and haveGDReply too; the stored record is overwritten with the defaults,
    // not removed.
    update([](UserRecord& u) { u = UserRecord{}; });
}

bool UserStore::isLoggedInUser() const {
    // A token that restore could not open is empty, so such a user counts as logged out even with
    // a uid.
    return !trim(user_.uid).empty() && !trim(user_.accessToken).empty() && !trim(user_.refreshToken).empty();
}

void UserStore::setTokens(const std::string& accessToken, const std::string& refreshToken) {
    update([&](UserRecord& u) {
        u.accessToken = accessToken;
        u.refreshToken = refreshToken;
    });
}

void UserStore::setHaveGDReply(bool value) {
    update([&](UserRecord& u) { u.haveGDReply = value; });
}

}  // namespace aq
