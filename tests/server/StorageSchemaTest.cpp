// The schema's migrations: a database made by the server before its schema
// was numbered opens, keeps its records and receives the tables of later
// versions; a new database runs every migration; a failing migration
// leaves the database as it was; a database newer than the server is
// refused; statements run many times over stay correct.
#include <filesystem>

#include "ServiceFixture.h"

namespace kel::server::test {
namespace {

// A copy of the database file the server wrote before versions existed
// (the demo community seeded, nothing else), so the test never changes
// the original.
std::string OldDatabase(const TempDir& dir) {
    const std::string copy = dir.File("old.db");
    std::filesystem::copy_file(std::string(KEL_SERVER_TEST_DATA) + "/community-v0.db", copy);
    return copy;
}

std::vector<SchemaMigration> WithNotes() {
    auto list = SchemaMigrations();
    const int next = list.back().Version + 1;
    list.push_back({next,
                    "room notes",
                    {"CREATE TABLE room_notes (room_id INTEGER NOT NULL, text TEXT NOT NULL)",
                     "INSERT INTO room_notes SELECT id, name FROM rooms"}});
    return list;
}

TEST(StorageSchemaTest, ADatabaseOfThePreviousVersionOpensAndMigrates) {
    TempDir dir;
    const std::string path = OldDatabase(dir);
    std::string error;
    {
        auto db = Storage::Open(path, &error);
        ASSERT_TRUE(db) << error;
        EXPECT_FALSE(db->Created());
        EXPECT_EQ(db->SchemaVersion(), SchemaMigrations().back().Version);
        auto staff = db->FindUser(10000);
        ASSERT_TRUE(staff);
        EXPECT_EQ(staff->Type, kStaff);
        EXPECT_EQ(db->ManagerLevelOf(1001, 10005), kRoomManager);
        EXPECT_EQ(db->Rooms().size(), 7u);
        EXPECT_FALSE(db->Gifts().empty());
    }
    // The next version's table reaches the old database, filled from what
    // it holds; the records stay.
    auto db = Storage::Open(path, &error, WithNotes());
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->SchemaVersion(), WithNotes().back().Version);
    EXPECT_EQ(db->FindUser(10001)->NickName, "小明");
    auto room = db->FindRoom(1001);
    ASSERT_TRUE(room);
    room->Info.PublicChatBar = 2;
    db->SaveRoom(*room);
    EXPECT_EQ(db->FindRoom(1001)->Info.PublicChatBar, 2);
}

TEST(StorageSchemaTest, ANewDatabaseRunsEveryMigration) {
    TempDir dir;
    std::string error;
    auto db = Storage::Open(dir.File("new.db"), &error, WithNotes());
    ASSERT_TRUE(db) << error;
    EXPECT_TRUE(db->Created());
    EXPECT_EQ(db->SchemaVersion(), WithNotes().back().Version);
    EXPECT_EQ(db->UserCount(), 0);
}

TEST(StorageSchemaTest, AFailingMigrationChangesNothingAndANewerDatabaseIsRefused) {
    TempDir dir;
    const std::string path = OldDatabase(dir);
    std::string error;
    auto broken = SchemaMigrations();
    const int next = broken.back().Version + 1;
    broken.push_back({next, "broken", {"CREATE TABLE half_done (x INTEGER)", "INSERT INTO no_such_table VALUES (1)"}});
    EXPECT_FALSE(Storage::Open(path, &error, broken));
    EXPECT_NE(error.find("broken"), std::string::npos) << error;

    // Nothing of the failed version stayed: it runs again in full.
    auto list = SchemaMigrations();
    list.push_back({next, "half done", {"CREATE TABLE half_done (x INTEGER)"}});
    {
        auto db = Storage::Open(path, &error, list);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(db->SchemaVersion(), next);
    }
    // This server's own list is older than the database now.
    EXPECT_FALSE(Storage::Open(path, &error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST(StorageSchemaTest, KeptStatementsAnswerAfresh) {
    TempDir dir;
    std::string error;
    auto db = Storage::Open(dir.File("kept.db"), &error);
    ASSERT_TRUE(db) << error;
    UserRow u;
    u.NickName = "甲";
    u.Digest = std::string(32, 'a');
    for (int i = 0; i < 50; ++i) ASSERT_EQ(db->CreateUser(u), 10000 + i);
    // A step that failed (the number is taken) leaves the kept statement
    // usable for the next call.
    u.Id = 10003;
    EXPECT_EQ(db->CreateUser(u), 0);
    u.Id = 0;
    EXPECT_EQ(db->CreateUser(u), 10050);
    // A search without a row does not leave its answer to the next one.
    EXPECT_FALSE(db->FindUser(99).has_value());
    ASSERT_TRUE(db->FindUser(10003).has_value());
    // Bindings do not carry over between the two forms of one change.
    EXPECT_TRUE(db->UpdateProfile(10003, "乙", std::string(32, 'b')));
    EXPECT_TRUE(db->UpdateProfile(10003, "丙", ""));
    EXPECT_EQ(db->FindUser(10003)->NickName, "丙");
    EXPECT_EQ(db->FindUser(10003)->Digest, std::string(32, 'b'));
    db->InTransaction([&] { db->InTransaction([&] { EXPECT_EQ(db->AddCoins(10003, 7), 7); }); });
    EXPECT_EQ(db->FindUser(10003)->Coins, 7);
    EXPECT_EQ(db->UserCount(), 51);
}

} // namespace
} // namespace kel::server::test
