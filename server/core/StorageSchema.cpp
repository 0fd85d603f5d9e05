/*
 * Lists the schema steps a database is brought through, each with its version number, a
 * description and the SQL statements for that step. Version 1 creates the tables for users, rooms,
 * room managers, the two black lists, address ranges and gifts; version 2 adds the gift log with
 * indexes on giver and receiver. Storage brings a database up to the last entry of such a list and
 * refuses one whose schema is later than that.
 */
#include "core/StorageSchema.h"

namespace kel::server {

// The list is a function-local static, built once on the first call with thread-safe
// initialization, so every caller shares the same vector for the life of the program.
const std::vector<SchemaMigration>& SchemaMigrations() {
    // The coins check backs the rule that a user's coins never go below 0, while score has no such
    // check. The composite primary keys keep a room from listing the same user or address twice
    // and give each user one manager level per room. CURRENT_TIMESTAMP stores UTC text as
    // "YYYY-MM-DD HH:MM:SS", the form GiftLogRow::At carries. AUTOINCREMENT keeps gift log ids
    // from being reused after deletes, and the count > 0 check matches that a log row is only
    // written when at least one gift was given.
    static const std::vector<SchemaMigration> list = {
        {1,
         "users, rooms, managers, black lists, address ranges and gifts",
         {
             "CREATE TABLE users (id INTEGER PRIMARY KEY, nickname TEXT NOT NULL, digest TEXT NOT NULL, "
             "user_type INTEGER NOT NULL, rights INTEGER NOT NULL DEFAULT 0, "
             "coins INTEGER NOT NULL DEFAULT 0 CHECK (coins >= 0), score INTEGER NOT NULL DEFAULT 0, "
             "head_index INTEGER NOT NULL DEFAULT -1, sex INTEGER NOT NULL DEFAULT 0, age INTEGER NOT NULL DEFAULT 0, "
             "country TEXT NOT NULL DEFAULT '', province TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', "
             "mobile TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', qq TEXT NOT NULL DEFAULT '', "
             "note TEXT NOT NULL DEFAULT '', created TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
             "CREATE TABLE rooms (id INTEGER NOT NULL DEFAULT 0 PRIMARY KEY, server_group INTEGER NOT NULL DEFAULT 0, "
             "popular INTEGER NOT NULL DEFAULT 0, closed INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL DEFAULT '', "
             "kind INTEGER NOT NULL DEFAULT 0, owner INTEGER NOT NULL DEFAULT 0, vice_owner1 INTEGER NOT NULL DEFAULT 0, "
             "vice_owner2 INTEGER NOT NULL DEFAULT 0, vice_owner3 INTEGER NOT NULL DEFAULT 0, "
             "need_password INTEGER NOT NULL DEFAULT 0, password TEXT NOT NULL DEFAULT '', "
             "short_text TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '', "
             "mic_count INTEGER NOT NULL DEFAULT 0, max_users INTEGER NOT NULL DEFAULT 0, "
             "min_user_class INTEGER NOT NULL DEFAULT 0, min_balance INTEGER NOT NULL DEFAULT 0, "
             "gift_pacing_ms INTEGER NOT NULL DEFAULT 0, gift_pacing_step INTEGER NOT NULL DEFAULT 0, "
             "public_chat_bar INTEGER NOT NULL DEFAULT 0, private_chat_bar INTEGER NOT NULL DEFAULT 0, "
             "no_registered_on_mic INTEGER NOT NULL DEFAULT 0, auto_queue_off INTEGER NOT NULL DEFAULT 0, "
             "auto_queue_mic INTEGER NOT NULL DEFAULT 0, auto_queue_minutes INTEGER NOT NULL DEFAULT 0, "
             "link_caption1 TEXT NOT NULL DEFAULT '', link_caption2 TEXT NOT NULL DEFAULT '', "
             "link_caption3 TEXT NOT NULL DEFAULT '', link_caption4 TEXT NOT NULL DEFAULT '', "
             "link_target1 TEXT NOT NULL DEFAULT '', link_target2 TEXT NOT NULL DEFAULT '', "
             "link_target3 TEXT NOT NULL DEFAULT '', link_target4 TEXT NOT NULL DEFAULT '', "
             "welcome1 TEXT NOT NULL DEFAULT '', welcome2 TEXT NOT NULL DEFAULT '', welcome3 TEXT NOT NULL DEFAULT '', "
             "registered_chat_wait_s INTEGER NOT NULL DEFAULT 0, welcome_style TEXT NOT NULL DEFAULT '', "
             "gift_switch INTEGER NOT NULL DEFAULT 0)",
             "CREATE TABLE room_managers (room_id INTEGER NOT NULL REFERENCES rooms(id), "
             "user_id INTEGER NOT NULL REFERENCES users(id), level INTEGER NOT NULL, PRIMARY KEY (room_id, user_id))",
             "CREATE TABLE user_black_list (room_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
             "PRIMARY KEY (room_id, user_id))",
             "CREATE TABLE address_black_list (room_id INTEGER NOT NULL, ip INTEGER NOT NULL, PRIMARY KEY (room_id, ip))",
             "CREATE TABLE ip_ranges (first INTEGER NOT NULL, last INTEGER NOT NULL, location TEXT NOT NULL, "
             "PRIMARY KEY (first, last))",
             "CREATE TABLE gifts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, price INTEGER NOT NULL, "
             "category TEXT NOT NULL DEFAULT '')",
         }},
        {2,
         "the gift log",
         {
             "CREATE TABLE gift_log (id INTEGER PRIMARY KEY AUTOINCREMENT, giver INTEGER NOT NULL, "
             "receiver INTEGER NOT NULL, room_id INTEGER NOT NULL, gift_id INTEGER NOT NULL, "
             "count INTEGER NOT NULL CHECK (count > 0), price INTEGER NOT NULL, value INTEGER NOT NULL, "
             "credit_coins INTEGER NOT NULL DEFAULT 0, at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
             "CREATE INDEX gift_log_giver ON gift_log (giver)",
             "CREATE INDEX gift_log_receiver ON gift_log (receiver)",
         }},
    };
    // The vector is const, so callers can read the steps through this reference but cannot change
    // them.
    return list;
}

} // namespace kel::server
