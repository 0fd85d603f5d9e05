#pragma once
// The community's records: users, rooms, per-room managers, the black
// lists, the address ranges, the gift catalogue and the gift log. Every write is
// committed before the call returns, so whatever the server confirms to a
// client survives a crash. One connection, guarded by a mutex: the loop
// thread and the web server's threads share it. The database behind it is
// SQLite; nothing of it shows here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/StorageSchema.h"
#include "protocol/RoomInfo.h"
#include "protocol/UserKinds.h"

namespace kel::server {

struct UserRow {
    int32_t Id = 0;
    std::string NickName;
    std::string Digest;       // lower-case hex MD5 of the password
    int16_t Type = kRegistered;
    int32_t Rights = 0;       // hall rights word
    int32_t Coins = 0;
    int32_t Score = 0;
    int16_t HeadIndex = -1;
    int16_t Sex = 0;
    int16_t Age = 0;
    std::string Country, Province, Phone, Mobile, Email, QQ, Note;
};

struct RoomRow {
    TRoomInfo Info;           // Info.ServerGroup is the room's server group
    bool Popular = false;     // open to guests
    bool Closed = false;
};

struct GiftRow {
    int32_t Id = 0;
    std::string Name;
    int32_t Price = 0;
    std::string Category;
};

// A user's two balances.
struct UserBalance {
    int32_t Coins = 0;
    int32_t Score = 0;
    bool operator==(const UserBalance&) const = default;
};

// One gift as the giver asked for it, priced by the server.
struct GiftOrder {
    int32_t Giver = 0;
    int32_t Receiver = 0;
    int32_t RoomID = 0;
    int32_t GiftID = 0;
    int32_t Count = 0;        // 1 or more
    int32_t Price = 0;        // coins per gift, paid by the giver
    int32_t Value = 0;        // per gift, credited to the receiver
    bool CreditCoins = false; // the value is credited in coins, else in score
};

// What a gift did: how many of the asked gifts were paid for (0: not even
// one) and both balances after it.
struct GiftTransfer {
    int32_t Given = 0;
    UserBalance Giver;
    UserBalance Receiver;
};

// One row of the gift log.
struct GiftLogRow {
    int64_t Id = 0;
    int32_t Giver = 0;
    int32_t Receiver = 0;
    int32_t RoomID = 0;
    int32_t GiftID = 0;
    int32_t Count = 0;
    int32_t Price = 0;
    int32_t Value = 0;
    std::string At;           // UTC, "YYYY-MM-DD HH:MM:SS"
};

class Storage {
public:
    // Opens (creating if needed) the database and brings its schema up to
    // the last of `migrations` (by default the server's own list). A
    // database of a later schema than the list knows is refused.
    static std::unique_ptr<Storage> Open(const std::string& path, std::string* error);
    static std::unique_ptr<Storage> Open(const std::string& path, std::string* error,
                                         const std::vector<SchemaMigration>& migrations);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Whether this open created the database.
    bool Created() const { return created_; }
    // The schema version the database is at.
    int SchemaVersion();

    std::optional<UserRow> FindUser(int32_t id);
    // Stores a new account under the next free number (10000 and up);
    // returns the number, 0 on failure.
    int32_t CreateUser(const UserRow& user);
    // Changes the nickname and, when `digest` is not empty, the password.
    bool UpdateProfile(int32_t id, const std::string& nick, const std::string& digest);
    // Adds `delta` coins (negative takes away, never below 0); the new
    // balance, or nullopt if the user does not exist or would go negative.
    std::optional<int32_t> AddCoins(int32_t id, int32_t delta);
    int32_t UserCount();

    std::vector<RoomRow> Rooms();
    std::optional<RoomRow> FindRoom(int32_t id);
    void SaveRoom(const RoomRow& room);

    // Manager level of a user in a room (owners from the room record).
    int16_t ManagerLevelOf(int32_t room_id, int32_t user_id);
    void SetManager(int32_t room_id, int32_t user_id, int16_t level);
    // The room's managers (level 1) with their nicknames, by user number.
    std::vector<std::pair<int32_t, std::string>> Managers(int32_t room_id);
    // The room's managers of `level` with their nicknames, by user number.
    std::vector<std::pair<int32_t, std::string>> ManagersAt(int32_t room_id, int16_t level);

    bool IsUserBlack(int32_t room_id, int32_t user_id);
    bool IsAddressBlack(int32_t room_id, uint32_t ip_net);
    // The black lists of a room: adding what is listed or removing what is
    // not changes nothing; true when the list changed.
    bool SetUserBlack(int32_t room_id, int32_t user_id, bool black);
    bool SetAddressBlack(int32_t room_id, uint32_t ip_net, bool black);
    // The black-listed users with their nicknames (empty for a number that
    // is no account), by user number.
    std::vector<std::pair<int32_t, std::string>> UserBlackList(int32_t room_id);
    // The black-listed addresses (network byte order), in the order they
    // were added.
    std::vector<uint32_t> AddressBlackList(int32_t room_id);

    // The place an IPv4 address (host byte order) belongs to, from the
    // stored address ranges; empty when no range holds it.
    std::string IpLocation(uint32_t ip_host);
    void AddIpRange(uint32_t first_host, uint32_t last_host, const std::string& location);

    std::vector<GiftRow> Gifts();
    void SaveGift(const GiftRow& gift);

    // Both balances of a user, or nullopt when there is no such user.
    std::optional<UserBalance> Balance(int32_t id);
    // Gives as many of the ordered gifts as the giver's coins pay for: the
    // debit, the credit and the log row in one transaction, so either all
    // of it is stored or nothing. Nothing changes when not even one gift is
    // paid for (Given 0). nullopt, with nothing changed, for an order that
    // is not a gift (no item, a negative price or value, a giver who is the
    // receiver, a user who does not exist) or a credit that would pass the
    // largest balance.
    std::optional<GiftTransfer> TransferGift(const GiftOrder& order);
    // Takes `score` from a user's score and adds `coins` to his coins in
    // one transaction; nullopt (nothing changed) when he has less score, a
    // value is negative or the coins would pass the largest balance.
    std::optional<UserBalance> ExchangeScore(int32_t id, int32_t score, int32_t coins);
    // The latest `limit` gifts given or received by a user (0: by anybody),
    // newest first.
    std::vector<GiftLogRow> GiftLog(int32_t user_id, int limit);

    // Runs `f` as one transaction; nested calls become part of the outer
    // one. An exception from `f` undoes everything it wrote and propagates.
    void InTransaction(const std::function<void()>& f);

private:
    struct Impl;
    explicit Storage(std::unique_ptr<Impl> impl);
    void Migrate(const std::vector<SchemaMigration>& migrations);

    std::unique_ptr<Impl> impl_;
    bool created_ = false;
};

} // namespace kel::server
