#include "gateway/db.h"

namespace aq::gw {
namespace {

// Append new steps at the end; a database remembers how many it has run.
const char* const kSteps[] = {
    R"sql(
CREATE TABLE users(
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  pass_hash TEXT NOT NULL,
  nick TEXT NOT NULL,
  invite_code TEXT NOT NULL UNIQUE,
  invited_by INTEGER REFERENCES users(id),
  created_at INTEGER NOT NULL);
CREATE INDEX users_invited_by ON users(invited_by);
CREATE TABLE tokens(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  access_hash TEXT NOT NULL UNIQUE,
  refresh_hash TEXT NOT NULL UNIQUE,
  access_expires INTEGER NOT NULL,
  refresh_expires INTEGER NOT NULL,
  prev_access_hash TEXT,
  prev_refresh_hash TEXT,
  prev_valid_until INTEGER NOT NULL DEFAULT 0);
CREATE INDEX tokens_prev ON tokens(prev_access_hash);
CREATE TABLE sessions(
  id_hash TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL);
CREATE TABLE captchas(
  session_hash TEXT PRIMARY KEY REFERENCES sessions(id_hash) ON DELETE CASCADE,
  answer TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  uses INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sms_codes(
  phone TEXT PRIMARY KEY,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  failures INTEGER NOT NULL DEFAULT 0);
CREATE TABLE attempts(bucket TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX attempts_bucket ON attempts(bucket, at);
CREATE TABLE user_options(
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  modify_time INTEGER NOT NULL,
  options TEXT NOT NULL);
CREATE TABLE work_orders(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  type TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  closed_at INTEGER,
  seen_message INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX work_orders_one_open ON work_orders(user_id) WHERE closed_at IS NULL;
CREATE TABLE work_messages(
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  sender TEXT NOT NULL CHECK(sender IN ('user','admin')),
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX work_messages_order ON work_messages(order_id);
CREATE TABLE attachments(
  message_id INTEGER PRIMARY KEY REFERENCES work_messages(id) ON DELETE CASCADE,
  mime TEXT NOT NULL,
  data BLOB NOT NULL);
)sql",
};

}  // namespace

void migrate(Db& db) {
  int64_t have = 0;
  {
    auto st = db.prepare("PRAGMA user_version");
    if (st.step()) have = st.i64(0);
  }
  const int64_t want = static_cast<int64_t>(std::size(kSteps));
  if (have > want) throw DbError("database schema is newer than this program");
  for (int64_t i = have; i < want; ++i) {
    Transaction tx(db);
    db.exec(kSteps[i]);
    db.exec(("PRAGMA user_version=" + std::to_string(i + 1)).c_str());
    tx.commit();
  }
}

}  // namespace aq::gw
