/*
 * Keeps the server's lasting data in one SQLite database: users with their coins and score, rooms,
 * room managers, black lists, IP ranges, the gift catalogue and the gift log. Every public method
 * holds a recursive lock, so methods may call one another, as Migrate calls SchemaVersion and
 * TransferGift calls Balance. Each runs its SQL through Statement, which borrows a cached prepared
 * statement and hands it back reset. Multi-row writes run inside InTransaction savepoints. SQLite
 * errors there are thrown, roll the savepoint back, and are turned into an empty result or 0 by
 * the caller. Open applies the numbered schema migrations before returning the store.
 */
#include "core/Storage.h"

#include <algorithm>
#include <climits>

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <stdexcept>

namespace kel::server {
namespace {

sqlite3_stmt* PrepareOrThrow(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    // Statements are kept for the life of the connection, so they are prepared as persistent.
    // Finalizing the null handle left by a failed prepare does nothing.
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(db));
    }
    return st;
}

// The statements prepared on the connection. Each SQL text is prepared
// once and kept; a statement already in use (a nested call with the same
// text) gets a fresh one for the time it is needed.
struct StatementCache {
    // `busy` marks a cached statement that a live Statement is using.
    struct Cached {
        sqlite3_stmt* st = nullptr;
        bool busy = false;
    };
    sqlite3* db = nullptr;
    // Keyed by the full SQL text, so each distinct text is prepared once.
    std::map<std::string, Cached> cached;

    // Must run before the connection closes, since SQLite will not close a connection with
    // unfinalized statements; Impl's destructor calls it first.
    void Clear() {
        for (auto& [sql, c] : cached) sqlite3_finalize(c.st);
        cached.clear();
    }
    ~StatementCache() { Clear(); }
};

// One use of a prepared statement; throws on SQLite errors so that a
// failed write inside a transaction rolls the whole transaction back. The
// statement goes back to the cache reset, with its bindings cleared.
class Statement {
public:
    // The first use of a text prepares and caches it. If a failed prepare throws, the map keeps an
    // empty slot that the next use prepares again.
    Statement(StatementCache& cache, const std::string& sql) : db_(cache.db) {
        auto& c = cache.cached[sql];
        if (!c.st) c.st = PrepareOrThrow(db_, sql);
        // A nested use of the same text while the cached copy is in use gets its own statement,
        // which the destructor finalizes instead of returning.
        if (c.busy) {
            st_ = PrepareOrThrow(db_, sql);
            owned_ = true;
        } else {
            st_ = c.st;
            busy_ = &c.busy;
            c.busy = true;
        }
    }
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(st_);
            return;
        }
        // Resetting and clearing the bindings means the next borrower starts with no leftover row
        // or value.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        *busy_ = false;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, int64_t v) {
        // Every integer is bound as 64-bit, so int16 and int32 fields widen with no loss.
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so `v` need not outlive the call.
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is available.
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Any other result code, including SQLITE_BUSY after the busy timeout, becomes an
        // exception. Inside InTransaction this rolls the savepoint back.
        throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(db_));
    }
    int64_t Int(int col) const { return sqlite3_column_int64(st_, col); }
    std::string Text(int col) const {
        const unsigned char* t = sqlite3_column_text(st_, col);
        // A NULL column gives an empty string. The length comes from sqlite3_column_bytes, so
        // bytes past an embedded zero are kept.
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    bool owned_ = false;
    bool* busy_ = nullptr;
};

// The room record's fields and their columns, listed once; the schema,
// the insert and the select are all made from this list.
struct RoomColumn {
    // Column name used both in the schema SQL and as the key of this list.
    const char* name;
    // Chooses which pair of accessors is set: get_text and set_text for text, get_int and set_int
    // otherwise; the other pair is null.
    bool text;
    std::function<int64_t(const RoomRow&)> get_int;
    std::function<std::string(const RoomRow&)> get_text;
    std::function<void(RoomRow&, int64_t)> set_int;
    std::function<void(RoomRow&, const std::string&)> set_text;
};

// Maps an integer member of TRoomInfo. Reading casts the 64-bit column back to the member's own
// type.
template <class T>
RoomColumn IntCol(const char* name, T TRoomInfo::*m) {
    return {name, false, [m](const RoomRow& r) { return static_cast<int64_t>(r.Info.*m); }, nullptr,
            [m](RoomRow& r, int64_t v) { r.Info.*m = static_cast<T>(v); }, nullptr};
}

RoomColumn TextCol(const char* name, std::string TRoomInfo::*m) {
    return {name, true, nullptr, [m](const RoomRow& r) { return r.Info.*m; }, nullptr,
            [m](RoomRow& r, const std::string& v) { r.Info.*m = v; }};
}

// Maps the i-th element of an array member of TRoomInfo to its own column.
template <size_t N>
RoomColumn TextAt(const char* name, std::array<std::string, N> TRoomInfo::*m, size_t i) {
    return {name, true, nullptr, [m, i](const RoomRow& r) { return (r.Info.*m)[i]; }, nullptr,
            [m, i](RoomRow& r, const std::string& v) { (r.Info.*m)[i] = v; }};
}

// Maps one of the vice owner slots, stored as integers.
RoomColumn ViceAt(const char* name, size_t i) {
    return {name, false, [i](const RoomRow& r) { return static_cast<int64_t>(r.Info.ViceOwners[i]); }, nullptr,
            [i](RoomRow& r, int64_t v) { r.Info.ViceOwners[i] = static_cast<int32_t>(v); }, nullptr};
}

// The order here is the column order of the SELECT and the parameter order of the INSERT. ReadRoom
// and SaveRoom read and bind by position, so any column listed must also exist in the rooms table.
// Popular and Closed live on RoomRow, not on Info, and are stored as 0 or 1.
const std::vector<RoomColumn>& RoomColumns() {
    static const std::vector<RoomColumn> cols = [] {
        std::vector<RoomColumn> c;
        c.push_back(IntCol("id", &TRoomInfo::RoomID));
        c.push_back(IntCol("server_group", &TRoomInfo::ServerGroup));
        c.push_back({"popular", false, [](const RoomRow& r) { return int64_t{r.Popular}; }, nullptr,
                     [](RoomRow& r, int64_t v) { r.Popular = v != 0; }, nullptr});
        c.push_back({"closed", false, [](const RoomRow& r) { return int64_t{r.Closed}; }, nullptr,
                     [](RoomRow& r, int64_t v) { r.Closed = v != 0; }, nullptr});
        c.push_back(TextCol("name", &TRoomInfo::RoomName));
        c.push_back(IntCol("kind", &TRoomInfo::RoomKind));
        c.push_back(IntCol("owner", &TRoomInfo::OwnerID));
        c.push_back(ViceAt("vice_owner1", 0));
        c.push_back(ViceAt("vice_owner2", 1));
        c.push_back(ViceAt("vice_owner3", 2));
        c.push_back(IntCol("need_password", &TRoomInfo::NeedPassword));
        c.push_back(TextCol("password", &TRoomInfo::Password));
        c.push_back(TextCol("short_text", &TRoomInfo::ShortText));
        c.push_back(TextCol("description", &TRoomInfo::Description));
        c.push_back(IntCol("mic_count", &TRoomInfo::MicCount));
        c.push_back(IntCol("max_users", &TRoomInfo::MaxUsers));
        c.push_back(IntCol("min_user_class", &TRoomInfo::MinUserClass));
        c.push_back(IntCol("min_balance", &TRoomInfo::MinBalance));
        c.push_back(IntCol("gift_pacing_ms", &TRoomInfo::GiftPacingMs));
        c.push_back(IntCol("gift_pacing_step", &TRoomInfo::GiftPacingStep));
        c.push_back(IntCol("public_chat_bar", &TRoomInfo::PublicChatBar));
        c.push_back(IntCol("private_chat_bar", &TRoomInfo::PrivateChatBar));
        c.push_back(IntCol("no_registered_on_mic", &TRoomInfo::NoRegisteredOnMic));
        c.push_back(IntCol("auto_queue_off", &TRoomInfo::AutoQueueOff));
        c.push_back(IntCol("auto_queue_mic", &TRoomInfo::AutoQueueMic));
        c.push_back(IntCol("auto_queue_minutes", &TRoomInfo::AutoQueueMinutes));
        const char* captions[] = {"link_caption1", "link_caption2", "link_caption3", "link_caption4"};
        const char* targets[] = {"link_target1", "link_target2", "link_target3", "link_target4"};
        for (size_t i = 0; i < 4; ++i) c.push_back(TextAt(captions[i], &TRoomInfo::LinkCaptions, i));
        for (size_t i = 0; i < 4; ++i) c.push_back(TextAt(targets[i], &TRoomInfo::LinkTargets, i));
        const char* welcome[] = {"welcome1", "welcome2", "welcome3"};
        for (size_t i = 0; i < 3; ++i) c.push_back(TextAt(welcome[i], &TRoomInfo::WelcomeTexts, i));
        c.push_back(IntCol("registered_chat_wait_s", &TRoomInfo::RegisteredChatWaitS));
        c.push_back(TextCol("welcome_style", &TRoomInfo::WelcomeStyle));
        c.push_back(IntCol("gift_switch", &TRoomInfo::GiftSwitch));
        return c;
    }();
    return cols;
}

const std::string& RoomSelect() {
    static const std::string sql = [] {
        std::string s = "SELECT ";
        const auto& cols = RoomColumns();
        // Gives "SELECT id, server_group, popular, ... FROM rooms"; callers append their WHERE or
        // ORDER BY.
        for (size_t i = 0; i < cols.size(); ++i) s += (i ? ", " : "") + std::string(cols[i].name);
        return s + " FROM rooms";
    }();
    return sql;
}

const std::string& RoomInsert() {
    static const std::string sql = [] {
        const auto& cols = RoomColumns();
        // INSERT OR REPLACE: saving a room replaces any row that conflicts with it as a whole, so
        // every column is written each time.
        std::string s = "INSERT OR REPLACE INTO rooms (";
        std::string values;
        for (size_t i = 0; i < cols.size(); ++i) {
            s += (i ? ", " : "") + std::string(cols[i].name);
            values += i ? ", ?" : "?";
        }
        return s + ") VALUES (" + values + ")";
    }();
    return sql;
}

RoomRow ReadRoom(const Statement& st) {
    RoomRow r;
    const auto& cols = RoomColumns();
    for (size_t i = 0; i < cols.size(); ++i) {
        int c = static_cast<int>(i);
        // Column i of the result is column i of the list, so the index alone picks the accessor.
        if (cols[i].text)
            cols[i].set_text(r, st.Text(c));
        else
            cols[i].set_int(r, st.Int(c));
    }
    return r;
}

// This order must match the indexes in ReadUser and parameters 1 to 17 in CreateUser.
const char* kUserColumns =
    "id, nickname, digest, user_type, rights, coins, score, head_index, sex, age, "
    "country, province, phone, mobile, email, qq, note";

UserRow ReadUser(const Statement& st) {
    UserRow u;
    u.Id = static_cast<int32_t>(st.Int(0));
    u.NickName = st.Text(1);
    u.Digest = st.Text(2);
    u.Type = static_cast<int16_t>(st.Int(3));
    u.Rights = static_cast<int32_t>(st.Int(4));
    u.Coins = static_cast<int32_t>(st.Int(5));
    u.Score = static_cast<int32_t>(st.Int(6));
    u.HeadIndex = static_cast<int16_t>(st.Int(7));
    u.Sex = static_cast<int16_t>(st.Int(8));
    u.Age = static_cast<int16_t>(st.Int(9));
    u.Country = st.Text(10);
    u.Province = st.Text(11);
    u.Phone = st.Text(12);
    u.Mobile = st.Text(13);
    u.Email = st.Text(14);
    u.QQ = st.Text(15);
    u.Note = st.Text(16);
    return u;
}

} // namespace

struct Storage::Impl {
    explicit Impl(sqlite3* connection) : db(connection) { statements.db = connection; }
    // Statements are finalized before sqlite3_close, which would otherwise leave the connection
    // open.
    ~Impl() {
        statements.Clear();  // finalized before the connection closes
        sqlite3_close(db);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void Exec(const std::string& sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            std::string text = msg ? msg : "error";
            sqlite3_free(msg);
            throw std::runtime_error("sql: " + text);
        }
    }

    sqlite3* db;
    // Recursive so that a public method can call another while already holding it.
    std::recursive_mutex lock;
    StatementCache statements;
};

std::unique_ptr<Storage> Storage::Open(const std::string& path, std::string* error) {
    return Open(path, error, SchemaMigrations());
}

std::unique_ptr<Storage> Storage::Open(const std::string& path, std::string* error,
                                       const std::vector<SchemaMigration>& migrations) {
    sqlite3* db = nullptr;
    // FULLMUTEX puts the connection in SQLite's serialized mode. On failure SQLite may still
    // return a handle carrying the error message, which is read and then closed.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : "cannot open database";
        sqlite3_close(db);
        return nullptr;
    }
    // The store owns the connection from here on. If any setup step throws, returning nullptr
    // destroys it and closes the database.
    std::unique_ptr<Storage> s(new Storage(std::make_unique<Impl>(db)));
    try {
        // Waits up to 2000 ms for a lock held by another connection before SQLITE_BUSY is raised.
        sqlite3_busy_timeout(db, 2000);
        s->impl_->Exec("PRAGMA journal_mode=WAL");
        // With WAL, synchronous=FULL syncs on every commit.
        s->impl_->Exec("PRAGMA synchronous=FULL");
        s->impl_->Exec("PRAGMA foreign_keys=ON");
        s->Migrate(migrations);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    return s;
}

Storage::Storage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Storage::~Storage() = default;

int Storage::SchemaVersion() {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // user_version is 0 in a new file until a migration sets it.
    Statement st(impl_->statements, "PRAGMA user_version");
    st.Step();
    return static_cast<int>(st.Int(0));
}

void Storage::Migrate(const std::vector<SchemaMigration>& migrations) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    int version = SchemaVersion();
    bool has_tables = false;
    {
        Statement st(impl_->statements, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='users'");
        st.Step();
        has_tables = st.Int(0) != 0;
    }
    // A database made before the schema was numbered has the tables of
    // version 1.
    if (version == 0 && has_tables) {
        impl_->Exec("PRAGMA user_version = 1");
        version = 1;
    }
    // True only for a database that had neither a numbered schema nor a users table.
    created_ = version == 0;
    int expected = 1;
    // Migrations must be numbered 1, 2, 3 and so on in order. Versions {1, 2, 4} throw a
    // logic_error at the third one.
    for (const SchemaMigration& m : migrations)
        if (m.Version != expected++) throw std::logic_error("schema migrations out of order at " + m.What);
    const int last = migrations.empty() ? 0 : migrations.back().Version;
    // A database written by a server with more migrations is refused rather than used with an
    // unknown schema.
    if (version > last)
        throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                 ", newer than this server's " + std::to_string(last));
    // Each pending migration runs in its own BEGIN IMMEDIATE transaction together with its version
    // bump. With a database at version 1 and migrations 1 to 3, versions 2 and 3 run; if 3 fails,
    // the database stays at version 2.
    for (const SchemaMigration& m : migrations) {
        if (m.Version <= version) continue;
        impl_->Exec("BEGIN IMMEDIATE");
        try {
            for (const std::string& sql : m.Sql) impl_->Exec(sql);
            impl_->Exec("PRAGMA user_version = " + std::to_string(m.Version));
            impl_->Exec("COMMIT");
        } catch (const std::exception& e) {
            impl_->Exec("ROLLBACK");
            throw std::runtime_error("schema version " + std::to_string(m.Version) + " (" + m.What + "): " + e.what());
        }
    }
}

void Storage::InTransaction(const std::function<void()>& f) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // A savepoint rather than BEGIN, so InTransaction nests inside another InTransaction or inside
    // an open transaction.
    impl_->Exec("SAVEPOINT tx");
    try {
        f();
        impl_->Exec("RELEASE tx");
    } catch (...) {
        // ROLLBACK TO leaves the savepoint open, so RELEASE must follow to close it before the
        // exception is rethrown.
        impl_->Exec("ROLLBACK TO tx");
        impl_->Exec("RELEASE tx");
        throw;
    }
}

// SQLite errors here are not caught and reach the caller as exceptions.
std::optional<UserRow> Storage::FindUser(int32_t id) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    Statement st(impl_->statements, std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
    st.Bind(1, id);
    if (!st.Step()) return std::nullopt;
    return ReadUser(st);
}

int32_t Storage::CreateUser(const UserRow& u) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    int32_t id = 0;
    try {
        InTransaction([&] {
            id = u.Id;
            // Id 0 asks for the next free number: the highest id of at least 10000, plus one, or
            // 10000 when there is none. With a highest id of 10041 the new user gets 10042; ids
            // below 10000 are never picked here.
            if (id == 0) {
                Statement max(impl_->statements, "SELECT coalesce(max(id), 9999) FROM users WHERE id >= 10000");
                max.Step();
                int64_t next = max.Int(0) + 1;
                if (next > 89999999) throw std::runtime_error("no free user number");
                id = static_cast<int32_t>(next);
            }
            Statement st(impl_->statements, std::string("INSERT INTO users (") + kUserColumns +
                                  ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            st.Bind(1, id).Bind(2, u.NickName).Bind(3, u.Digest).Bind(4, u.Type).Bind(5, u.Rights);
            st.Bind(6, u.Coins).Bind(7, u.Score).Bind(8, u.HeadIndex).Bind(9, u.Sex).Bind(10, u.Age);
            st.Bind(11, u.Country).Bind(12, u.Province).Bind(13, u.Phone).Bind(14, u.Mobile);
            st.Bind(15, u.Email).Bind(16, u.QQ).Bind(17, u.Note);
            st.Step();
        });
    } catch (const std::exception&) {
        return 0;
    }
    return id;
}

bool Storage::UpdateProfile(int32_t id, const std::string& nick, const std::string& digest) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    try {
        // An empty digest leaves the stored digest unchanged and updates only the nickname.
        Statement st(impl_->statements, digest.empty() ? "UPDATE users SET nickname = ? WHERE id = ?"
                                         : "UPDATE users SET nickname = ?, digest = ? WHERE id = ?");
        st.Bind(1, nick);
        if (digest.empty()) {
            st.Bind(2, id);
        } else {
            st.Bind(2, digest).Bind(3, id);
        }
        st.Step();
        // True only when exactly one row changed, so an unknown id gives false.
        return sqlite3_changes(impl_->db) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<int32_t> Storage::AddCoins(int32_t id, int32_t delta) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    std::optional<int32_t> result;
    try {
        InTransaction([&] {
            Statement get(impl_->statements, "SELECT coins FROM users WHERE id = ?");
            get.Bind(1, id);
            if (!get.Step()) return;
            // The sum is taken in 64 bits. A result below 0 or above INT32_MAX writes nothing and
            // gives nullopt, as does an unknown user: 50 coins with delta -80 gives -30 and is
            // refused.
            int64_t v = get.Int(0) + delta;
            if (v < 0 || v > INT32_MAX) return;
            Statement set(impl_->statements, "UPDATE users SET coins = ? WHERE id = ?");
            set.Bind(1, v).Bind(2, id);
            set.Step();
            result = static_cast<int32_t>(v);
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return result;
}

std::optional<UserBalance> Storage::Balance(int32_t id) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    Statement st(impl_->statements, "SELECT coins, score FROM users WHERE id = ?");
    st.Bind(1, id);
    if (!st.Step()) return std::nullopt;
    return UserBalance{static_cast<int32_t>(st.Int(0)), static_cast<int32_t>(st.Int(1))};
}

std::optional<GiftTransfer> Storage::TransferGift(const GiftOrder& o) {
    // Refused before any database work: no count, negative prices or values, or a gift to oneself.
    if (o.Count < 1 || o.Price < 0 || o.Value < 0 || o.Giver == o.Receiver) return std::nullopt;
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    std::optional<GiftTransfer> result;
    try {
        InTransaction([&] {
            // Balance takes the recursive lock again and reads inside this savepoint, so the
            // balances cannot change before the writes.
            const auto giver = Balance(o.Giver);
            const auto receiver = Balance(o.Receiver);
            if (!giver || !receiver) return;
            GiftTransfer t;
            t.Giver = *giver;
            t.Receiver = *receiver;
            // 64-bit throughout: a count times a price passes 32 bits easily.
            const int64_t paid = o.Price == 0 ? o.Count : std::min<int64_t>(o.Count, giver->Coins / o.Price);
            // Nothing affordable is not an error: the unchanged balances are returned and nothing
            // is written or logged.
            if (paid <= 0) {
                result = t;
                return;
            }
            const int64_t coins = int64_t{giver->Coins} - paid * o.Price;
            const int64_t credit = paid * o.Value;
            // The receiver is credited paid times Value, either in coins or in score as
            // CreditCoins chooses; the other balance stays as it was.
            const int64_t r_coins = int64_t{receiver->Coins} + (o.CreditCoins ? credit : 0);
            const int64_t r_score = int64_t{receiver->Score} + (o.CreditCoins ? 0 : credit);
            // A credit that would pass INT32_MAX writes nothing and gives nullopt.
            if (coins < 0 || r_coins > INT32_MAX || r_score > INT32_MAX) return;
            Statement debit(impl_->statements, "UPDATE users SET coins = ? WHERE id = ?");
            debit.Bind(1, coins).Bind(2, o.Giver);
            debit.Step();
            Statement credit_st(impl_->statements, "UPDATE users SET coins = ?, score = ? WHERE id = ?");
            credit_st.Bind(1, r_coins).Bind(2, r_score).Bind(3, o.Receiver);
            credit_st.Step();
            Statement log(impl_->statements,
                          "INSERT INTO gift_log (giver, receiver, room_id, gift_id, count, price, value, credit_coins) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            // The log records the paid count, not the count asked for.
            log.Bind(1, o.Giver).Bind(2, o.Receiver).Bind(3, o.RoomID).Bind(4, o.GiftID).Bind(5, paid)
                .Bind(6, o.Price).Bind(7, o.Value).Bind(8, o.CreditCoins ? 1 : 0);
            log.Step();
            t.Given = static_cast<int32_t>(paid);
            t.Giver.Coins = static_cast<int32_t>(coins);
            t.Receiver.Coins = static_cast<int32_t>(r_coins);
            t.Receiver.Score = static_cast<int32_t>(r_score);
            result = t;
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return result;
}

std::optional<UserBalance> Storage::ExchangeScore(int32_t id, int32_t score, int32_t coins) {
    // Negative amounts are refused before the lock is taken.
    if (score < 0 || coins < 0) return std::nullopt;
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    std::optional<UserBalance> result;
    try {
        InTransaction([&] {
            auto b = Balance(id);
            // Needs at least `score` points and room for the added coins. With 500 points and 10
            // coins, exchanging 300 points for 30 coins leaves 200 points and 40 coins.
            if (!b || b->Score < score || int64_t{b->Coins} + coins > INT32_MAX) return;
            Statement st(impl_->statements, "UPDATE users SET coins = ?, score = ? WHERE id = ?");
            st.Bind(1, int64_t{b->Coins} + coins).Bind(2, int64_t{b->Score} - score).Bind(3, id);
            st.Step();
            result = UserBalance{b->Coins + coins, b->Score - score};
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return result;
}

std::vector<GiftLogRow> Storage::GiftLog(int32_t user_id, int limit) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    Statement st(impl_->statements,
                 "SELECT id, giver, receiver, room_id, gift_id, count, price, value, at FROM gift_log "
                 "WHERE ?1 = 0 OR giver = ?1 OR receiver = ?1 ORDER BY id DESC LIMIT ?2");
    st.Bind(1, user_id).Bind(2, limit);
    std::vector<GiftLogRow> out;
    while (st.Step()) {
        GiftLogRow r;
        r.Id = st.Int(0);
        r.Giver = static_cast<int32_t>(st.Int(1));
        r.Receiver = static_cast<int32_t>(st.Int(2));
        r.RoomID = static_cast<int32_t>(st.Int(3));
        r.GiftID = static_cast<int32_t>(st.Int(4));
        r.Count = static_cast<int32_t>(st.Int(5));
        r.Price = static_cast<int32_t>(st.Int(6));
        r.Value = static_cast<int32_t>(st.Int(7));
        r.At = st.Text(8);
        out.push_back(std::move(r));
    }
    return out;
}

int32_t Storage::UserCount() {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    Statement st(impl_->statements, "SELECT count(*) FROM users");
    st.Step();
    return static_cast<int32_t>(st.Int(0));
}

std::vector<RoomRow> Storage::Rooms() {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // Ordered by server group, then by room number.
    Statement st(impl_->statements, RoomSelect() + " ORDER BY server_group, id");
    std::vector<RoomRow> out;
    while (st.Step()) out.push_back(ReadRoom(st));
    return out;
}

std::optional<RoomRow> Storage::FindRoom(int32_t id) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    Statement st(impl_->statements, RoomSelect() + " WHERE id = ?");
    st.Bind(1, id);
    if (!st.Step()) return std::nullopt;
    return ReadRoom(st);
}

void Storage::SaveRoom(const RoomRow& room) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    const auto& cols = RoomColumns();
    Statement st(impl_->statements, RoomInsert());
    for (size_t i = 0; i < cols.size(); ++i) {
        // SQLite parameters count from 1, so column i is bound at i + 1.
        int p = static_cast<int>(i) + 1;
        if (cols[i].text)
            st.Bind(p, cols[i].get_text(room));
        else
            st.Bind(p, cols[i].get_int(room));
    }
    st.Step();
}

int16_t Storage::ManagerLevelOf(int32_t room_id, int32_t user_id) {
    // A non-positive id returns at once, so it never matches an owner or vice owner column that
    // holds 0.
    if (user_id <= 0) return kNoManager;
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // The owner and all three vice owners count as kRoomOwner. Anybody else gets their
    // room_managers level, or kNoManager when there is none. An unknown room also gives
    // kNoManager.
    Statement st(impl_->statements,
                 "SELECT CASE WHEN ? IN (owner, vice_owner1, vice_owner2, vice_owner3) THEN ? ELSE "
                 "coalesce((SELECT level FROM room_managers WHERE room_id = rooms.id AND user_id = ?), ?) END "
                 "FROM rooms WHERE id = ?");
    st.Bind(1, user_id).Bind(2, kRoomOwner).Bind(3, user_id).Bind(4, kNoManager).Bind(5, room_id);
    if (!st.Step()) return kNoManager;
    return static_cast<int16_t>(st.Int(0));
}

void Storage::SetManager(int32_t room_id, int32_t user_id, int16_t level) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // Setting kNoManager deletes the row instead of storing the level.
    if (level == kNoManager) {
        Statement st(impl_->statements, "DELETE FROM room_managers WHERE room_id = ? AND user_id = ?");
        st.Bind(1, room_id).Bind(2, user_id);
        st.Step();
        return;
    }
    // INSERT OR REPLACE replaces a row that conflicts on the table's keys rather than failing.
    Statement st(impl_->statements, "INSERT OR REPLACE INTO room_managers (room_id, user_id, level) VALUES (?, ?, ?)");
    st.Bind(1, room_id).Bind(2, user_id).Bind(3, level);
    st.Step();
}

std::vector<std::pair<int32_t, std::string>> Storage::Managers(int32_t room_id) {
    // Only managers at level kRoomManager; other levels need ManagersAt.
    return ManagersAt(room_id, kRoomManager);
}

std::vector<std::pair<int32_t, std::string>> Storage::ManagersAt(int32_t room_id, int16_t level) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    Statement st(impl_->statements,
                 "SELECT m.user_id, coalesce(u.nickname, '') FROM room_managers m LEFT JOIN users u ON u.id = m.user_id "
                 "WHERE m.room_id = ? AND m.level = ? ORDER BY m.user_id");
    st.Bind(1, room_id).Bind(2, level);
    std::vector<std::pair<int32_t, std::string>> out;
    while (st.Step()) out.emplace_back(static_cast<int32_t>(st.Int(0)), st.Text(1));
    return out;
}

bool Storage::SetUserBlack(int32_t room_id, int32_t user_id, bool black) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // Nothing is written when the user is already in the asked state. False then, true when the
    // list changed.
    if (IsUserBlack(room_id, user_id) == black) return false;
    Statement st(impl_->statements, black ? "INSERT INTO user_black_list (room_id, user_id) VALUES (?, ?)"
                                          : "DELETE FROM user_black_list WHERE room_id = ? AND user_id = ?");
    st.Bind(1, room_id).Bind(2, user_id);
    st.Step();
    return true;
}

bool Storage::SetAddressBlack(int32_t room_id, uint32_t ip_net, bool black) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // Same rule as SetUserBlack. The address is stored as the integer value of its network-order
    // form, and lookups use the same form.
    if (IsAddressBlack(room_id, ip_net) == black) return false;
    Statement st(impl_->statements, black ? "INSERT INTO address_black_list (room_id, ip) VALUES (?, ?)"
                                          : "DELETE FROM address_black_list WHERE room_id = ? AND ip = ?");
    st.Bind(1, room_id).Bind(2, static_cast<int64_t>(ip_net));
    st.Step();
    return true;
}

std::vector<std::pair<int32_t, std::string>> Storage::UserBlackList(int32_t room_id) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    Statement st(impl_->statements,
                 "SELECT b.user_id, coalesce(u.nickname, '') FROM user_black_list b LEFT JOIN users u ON u.id = b.user_id "
                 "WHERE b.room_id = ? ORDER BY b.user_id");
    st.Bind(1, room_id);
    std::vector<std::pair<int32_t, std::string>> out;
    while (st.Step()) out.emplace_back(static_cast<int32_t>(st.Int(0)), st.Text(1));
    return out;
}

std::vector<uint32_t> Storage::AddressBlackList(int32_t room_id) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // rowid order lists addresses in the order they were added.
    Statement st(impl_->statements, "SELECT ip FROM address_black_list WHERE room_id = ? ORDER BY rowid");
    st.Bind(1, room_id);
    std::vector<uint32_t> out;
    while (st.Step()) out.push_back(static_cast<uint32_t>(st.Int(0)));
    return out;
}

bool Storage::IsUserBlack(int32_t room_id, int32_t user_id) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    Statement st(impl_->statements, "SELECT 1 FROM user_black_list WHERE room_id = ? AND user_id = ?");
    st.Bind(1, room_id).Bind(2, user_id);
    return st.Step();
}

bool Storage::IsAddressBlack(int32_t room_id, uint32_t ip_net) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    Statement st(impl_->statements, "SELECT 1 FROM address_black_list WHERE room_id = ? AND ip = ?");
    st.Bind(1, room_id).Bind(2, static_cast<int64_t>(ip_net));
    return st.Step();
}

std::string Storage::IpLocation(uint32_t ip_host) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // The narrowest range that holds the address wins.
    Statement st(impl_->statements,
                 "SELECT location FROM ip_ranges WHERE ? BETWEEN first AND last ORDER BY last - first LIMIT 1");
    st.Bind(1, static_cast<int64_t>(ip_host));
    return st.Step() ? st.Text(0) : std::string();
}

void Storage::AddIpRange(uint32_t first_host, uint32_t last_host, const std::string& location) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // Both ends are stored in host byte order, which IpLocation's comparison depends on.
    Statement st(impl_->statements, "INSERT OR REPLACE INTO ip_ranges (first, last, location) VALUES (?, ?, ?)");
    st.Bind(1, static_cast<int64_t>(first_host)).Bind(2, static_cast<int64_t>(last_host)).Bind(3, location);
    st.Step();
}

std::vector<GiftRow> Storage::Gifts() {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // Ordered by gift id.
    Statement st(impl_->statements, "SELECT id, name, price, category FROM gifts ORDER BY id");
    std::vector<GiftRow> out;
    while (st.Step())
        out.push_back({static_cast<int32_t>(st.Int(0)), st.Text(1), static_cast<int32_t>(st.Int(2)), st.Text(3)});
    return out;
}

void Storage::SaveGift(const GiftRow& gift) {
    std::lock_guard<std::recursive_mutex> g(impl_->lock);
    // A gift with an existing id replaces that row, so reseeding the catalogue updates it.
    Statement st(impl_->statements, "INSERT OR REPLACE INTO gifts (id, name, price, category) VALUES (?, ?, ?, ?)");
    st.Bind(1, gift.Id).Bind(2, gift.Name).Bind(3, gift.Price).Bind(4, gift.Category);
    st.Step();
}

} // namespace kel::server
