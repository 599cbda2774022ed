#include "gateway/acts.h"

namespace aq::gw {

nlohmann::ordered_json userRecord(Call& c, int64_t uid) {
    auto st = c.db.prepare("SELECT phone, nick FROM users WHERE id=?");
    st.bind(uid);
    if (!st.step()) throw DbError("account vanished");
    return {{"uid", std::to_string(uid)},
            {"userName", st.text(0)},
            {"nickName", st.text(1)},
            {"avatarPath", c.svc.baseUrl() + "/apis/images/avatar.png"}};
}

}  // namespace aq::gw
