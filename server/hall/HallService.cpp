/*
 * Serves the hall port, dispatching each datagram by its message code to login, keep-alive,
 * logout, profile change, room query, registration or probe handlers. Sessions live in sessions_
 * under an increasing number and are found through by_conn_, which maps both the current and the
 * previous connection value A, and through by_user_ for members. Remove keeps these maps and the
 * media ticket in step. One due check runs Expire, which ends silent member sessions and prunes
 * the per-address registration times; Login and RegistrationAllowed wake it, and it stops itself
 * when nothing is left to watch.
 */
#include "hall/HallService.h"

#include <algorithm>

#include "core/GrantedRights.h"
#include "core/TextChecks.h"
#include "protocol/LayoutSupport.h"
#include "protocol/RegistrationMessages.h"

namespace kel::server {

namespace {
// These texts go to the client as LoginAnswer.ErrorText and into the refusal log line.
const char kUnknownUser[] = "用户不存在";
const char kWrongPassword[] = "密码错误";
const char kGuestNick[] = "游客";
const char kTooManyFailures[] = "密码错误次数太多，请稍后再试";
} // namespace

// checks_ is declared before expiry_, so it is built first and can hand out the check's number
// here.
HallService::HallService(ILoop& loop, Storage& db, const ServerConfig& cfg, Community& community, IMessageSink& out,
                         ServerLog& log, DropLog& drops)
    : loop_(loop), db_(db), cfg_(cfg), community_(community), out_(out), log_(log), drops_(drops),
      checks_(loop), expiry_(checks_.Add(cfg.SessionCheckMs, [this] { return Expire(); })) {}

// Any code not listed, including ones served on other ports, is only recorded in the drop log.
void HallService::OnMessage(const Inbound& in) {
    switch (MessageCode(in.Plain.data(), in.Plain.size())) {
    case HallProbeRequest::kCode: return Probe(in);
    case LoginRequest::kCode: return Login(in);
    case HallKeepAlive::kCode: return KeepAlive(in);
    case LogoutRequest::kCode: return Logout(in);
    case SelfInfoChange::kCode: return SelfInfo(in);
    case RoomQuery::kCode: return RoomQueryReq(in);
    case RegisterRequest::kCode: return Register(in);
    default: return Drop(in, "code not served on the hall port");
    }
}

void HallService::Drop(const Inbound& in, const std::string& why) {
    drops_.Dropped(in.Ip, in.Port, loop_.Now(), why);
}

// Retries until value A is free among both current and previous values, since both are keys of
// by_conn_.
ConnectionPair HallService::NewConnection() {
    // Value A names the session, so it is unique among the live ones.
    ConnectionPair p;
    do {
        p = community_.NewConnection();
    } while (by_conn_.count(p.A));
    return p;
}

// The connection value alone locates the session; a request with a mismatching user number gets
// nullptr.
HallService::Session* HallService::FindSession(int32_t user_id, int32_t conn_a) {
    auto it = by_conn_.find(conn_a);
    if (it == by_conn_.end()) return nullptr;
    Session& s = sessions_.at(it->second);
    return s.UserID == user_id ? &s : nullptr;
}

// An unknown sid does nothing. by_user_ is erased only when it still points at this session, so a
// newer session of the same user keeps its entry.
void HallService::Remove(uint64_t sid, const char* why) {
    auto it = sessions_.find(sid);
    if (it == sessions_.end()) return;
    Session& s = it->second;
    log_.Line("hall: user " + std::to_string(s.UserID) + " at " + Endpoint(s.Ip, s.Port) + " " + why);
    by_conn_.erase(s.Conn.A);
    if (s.PreviousA) by_conn_.erase(s.PreviousA);
    if (s.UserID != 0) {
        auto u = by_user_.find(s.UserID);
        if (u != by_user_.end() && u->second == sid) by_user_.erase(u);
    }
    community_.Tickets().Release(s.MediaTicket);
    sessions_.erase(it);
}

// Sessions to end are gathered first because Remove erases from sessions_, which would invalidate
// the loop's iterator. A registration entry is kept while any of its times is under an hour old
// (3600000 ms). Returning false lets the check go idle while only guests remain.
bool HallService::Expire() {
    const Tick now = loop_.Now();
    std::vector<uint64_t> gone;
    for (const auto& [sid, s] : sessions_)
        if (s.UserID != 0 && TickElapsed(now, s.LastSeen) > cfg_.SessionTimeoutMs) gone.push_back(sid);
    for (uint64_t sid : gone) Remove(sid, "timed out");
    for (auto it = registrations_.begin(); it != registrations_.end();) {
        bool recent = false;
        for (Tick t : it->second) recent = recent || TickElapsed(now, t) < 3600000;
        it = recent ? std::next(it) : registrations_.erase(it);
    }
    if (!registrations_.empty()) return true;
    for (const auto& [sid, s] : sessions_)
        if (s.UserID != 0) return true;
    return false;
}

void HallService::Probe(const Inbound& in) {
    // Answers with the address and port the datagram came from, as the server sees them.
    if (!Decode<HallProbeRequest>(in.Plain)) return Drop(in, "short probe");
    HallProbeAnswer a;
    a.SenderIp = in.Ip;
    a.SenderPort = in.Port;
    out_.Send(in.Ip, in.Port, Encode(a));
}

void HallService::Login(const Inbound& in) {
    auto req = Decode<LoginRequest>(in.Plain);
    if (!req) return Drop(in, "short login request");

    LoginAnswer a;
    a.UserID = req->UserID;
    std::optional<UserRow> user;
    // User number 0 is a guest login and skips every password check.
    if (req->UserID != 0) {
        user = db_.FindUser(req->UserID);
        if (!user) {
            a.ErrorText = kUnknownUser;
        } else if (community_.PasswordBlocked(user->Id, loop_.Now())) {
            a.ErrorText = kTooManyFailures;
        } else if (NormalDigest(req->PasswordDigest) != user->Digest) {
            a.ErrorText = kWrongPassword;
            // Failures are counted only when not already blocked, since the blocked branch comes
            // first.
            community_.PasswordFailed(user->Id, loop_.Now());
        } else {
            community_.PasswordAccepted(user->Id);
        }
        // Every refusal answers with ErrorText set and leaves existing sessions untouched.
        if (!a.ErrorText.empty()) {
            drops_.Limited(in.Ip, in.Port, loop_.Now(),
                           "hall: login of " + std::to_string(req->UserID) + " from " + Endpoint(in.Ip, in.Port) +
                               " refused: " + a.ErrorText);
            out_.Send(in.Ip, in.Port, Encode(a));
            return;
        }
    }

    if (user) {
        auto old = by_user_.find(user->Id);
        if (old != by_user_.end()) {
            Session& prev = sessions_.at(old->second);
            // The old endpoint is told only when it differs, since a relogin from the same
            // endpoint would otherwise receive the notice itself.
            if (prev.Ip != in.Ip || prev.Port != in.Port) {
                LoggedInElsewhere note;
                note.UserID = user->Id;
                out_.Send(prev.Ip, prev.Port, Encode(note));
            }
            Remove(old->second, "replaced by a new login");
        }
    } else {
        // Guests never send keep-alives: a guest logging in again from the
        // same endpoint replaces its session, and the oldest guest gives way
        // when there are too many.
        size_t guests = 0;
        // sessions_ is ordered by increasing number, so the first guest met is the oldest; the
        // post-increment sets oldest only for that first one.
        uint64_t oldest = 0, same = 0;
        for (const auto& [sid, s] : sessions_) {
            if (s.UserID != 0) continue;
            if (!guests++) oldest = sid;
            if (s.Ip == in.Ip && s.Port == in.Port) same = sid;
        }
        // A same-endpoint guest is replaced even below the limit; otherwise at 10000 guests the
        // oldest is removed, keeping the count at the limit.
        if (same) Remove(same, "replaced by a new guest login");
        else if (guests >= kMaxGuestSessions) Remove(oldest, "dropped for a newer guest");
    }

    Session s;
    s.UserID = req->UserID;
    s.Conn = NewConnection();
    s.LoginKey = req->LoginKey;
    s.Ip = in.Ip;
    s.Port = in.Port;
    s.LastSeen = loop_.Now();
    // Session numbers come from a counter and are never reused, which keeps the oldest-guest order
    // above true.
    s.Seq = next_sid_++;
    const uint64_t sid = s.Seq;
    sessions_[sid] = s;
    // Waking only for members keeps the check idle while only guests are logged in.
    if (s.UserID != 0) checks_.Wake(expiry_);  // guests' sessions never time out
    by_conn_[s.Conn.A] = sid;
    if (user) by_user_[user->Id] = sid;

    a.Connection = s.Conn;
    // Nine digits: the ticket's scrambled text is cut to 20 characters,
    // which leave room for nine.
    a.MediaTicket = sessions_[sid].MediaTicket = community_.Tickets().Issue(in.Ip, in.Port, s.UserID);
    a.HallPageUrl = cfg_.WebBase() + "/hall.htm";
    a.RoomImagePrefix = cfg_.WebBase() + "/roomimg/";
    a.WordFilter = cfg_.WordFilter;
    if (user) {
        a.NickName = user->NickName;
        a.Score = user->Score;
        a.Coins = user->Coins;
        a.UserType = user->Type;
        // Staff accounts log in as room managers; every other member as no manager.
        a.ManagerLevel = user->Type == kStaff ? kRoomManager : kNoManager;
        a.RightsWord = HallRights(*user);
    } else {
        a.NickName = kGuestNick;
        a.UserType = kGuest;
    }
    out_.Send(in.Ip, in.Port, Encode(a));
    const std::string line = "hall: user " + std::to_string(s.UserID) + " logged in from " + Endpoint(in.Ip, in.Port);
    // Anybody can log in as a guest, as often as he likes.
    if (user) log_.Line(line);
    else drops_.Limited(in.Ip, in.Port, loop_.Now(), line);
}

// Each keep-alive rotates the pair: with A1 current, it answers A2 and A1 stays mapped; the next
// keep-alive, carrying A1 or A2, unmaps A1 and answers A3. The session also follows the client to
// a new endpoint.
void HallService::KeepAlive(const Inbound& in) {
    auto req = Decode<HallKeepAlive>(in.Plain);
    if (!req) return Drop(in, "short keep-alive");
    Session* s = FindSession(req->UserID, req->Connection.A);
    if (!s) return Drop(in, "keep-alive of no session");
    const uint64_t sid = s->Seq;
    // A fresh pair each time; the one before stays valid until the next.
    if (s->PreviousA) by_conn_.erase(s->PreviousA);
    s->PreviousA = s->Conn.A;
    s->Conn = NewConnection();
    by_conn_[s->Conn.A] = sid;
    s->LastSeen = loop_.Now();
    s->Ip = in.Ip;
    s->Port = in.Port;
    KeepAliveAnswer a;
    a.Connection = s->Conn;
    out_.Send(in.Ip, in.Port, Encode(a));
}

// Only a request naming the session's user and one of its two A values ends it.
void HallService::Logout(const Inbound& in) {
    auto req = Decode<LogoutRequest>(in.Plain);
    if (!req) return Drop(in, "short logout");
    Session* s = FindSession(req->UserID, req->Connection.A);
    if (!s) return Drop(in, "logout of no session");
    Remove(s->Seq, "logged out");
}

void HallService::SelfInfo(const Inbound& in) {
    auto req = Decode<SelfInfoChange>(in.Plain);
    if (!req) return Drop(in, "short self-information change");
    Session* s = FindSession(req->UserID, req->Connection.A);
    // Guests cannot change their information; Status starts at 1, refused.
    if (!s || s->UserID == 0) return Drop(in, "self-information change of no session");
    s->LastSeen = loop_.Now();

    SelfInfoAnswer a;
    a.Status = 1;
    auto user = db_.FindUser(req->UserID);
    std::string nick = StoredNickname(req->NewNickName);
    std::string new_digest = NormalDigest(req->NewDigest);
    // Refuses only a nonempty NewDigest that is not 32 hexadecimal digits.
    bool digest_ok = req->NewDigest.empty() || !new_digest.empty();
    const bool blocked = community_.PasswordBlocked(req->UserID, loop_.Now());
    const bool password_ok = !blocked && user && NormalDigest(req->CurrentDigest) == user->Digest;
    // A wrong current digest counts as a password failure unless the user is already blocked.
    if (user && !blocked && !password_ok) community_.PasswordFailed(user->Id, loop_.Now());
    // Storage is touched only when the password, nickname and digest checks all pass; its refusal
    // keeps Status 1.
    if (password_ok && !nick.empty() && digest_ok && db_.UpdateProfile(user->Id, nick, new_digest)) a.Status = 0;
    log_.Line("hall: user " + std::to_string(req->UserID) + " self-information change " +
              (a.Status == 0 ? "stored" : "refused"));
    out_.Send(in.Ip, in.Port, Encode(a));
}

void HallService::RoomQueryReq(const Inbound& in) {
    auto req = Decode<RoomQuery>(in.Plain);
    if (!req) return Drop(in, "short room query");
    RoomQueryAnswer a;
    a.RoomID = req->RoomID;
    Session* s = FindSession(req->UserID, req->Connection.A);
    auto room = db_.FindRoom(req->RoomID);
    if (!s) {
        a.Status = static_cast<int32_t>(RoomQueryStatus::NotLoggedIn);
    } else if (!room) {
        a.Status = static_cast<int32_t>(RoomQueryStatus::NoSuchRoom);
    } else if (room->Closed || room->Info.ServerGroup < 1 || room->Info.ServerGroup > 3 ||
               cfg_.PortRoom[room->Info.ServerGroup - 1] == 0) {
        a.Status = static_cast<int32_t>(RoomQueryStatus::ServerClosed);
    } else if (s->UserID == 0 && !room->Popular) {
        a.Status = static_cast<int32_t>(RoomQueryStatus::PopularOnly);
    } else {
        a.Status = static_cast<int32_t>(RoomQueryStatus::Ok);
        a.ServerGroup = room->Info.ServerGroup;
    }
    // Refreshed even for a refused query, which keeps a member session alive like a keep-alive.
    if (s) s->LastSeen = loop_.Now();
    out_.Send(in.Ip, in.Port, Encode(a));
}

// Records the time only when allowed, so refused attempts do not lengthen the wait. With
// RegistrationsPerHour at 3, a fourth registration within an hour is refused. Waking the due check
// first makes Expire later prune this address's entry.
bool HallService::RegistrationAllowed(uint32_t ip) {
    const Tick now = loop_.Now();
    auto& times = registrations_[ip];
    checks_.Wake(expiry_);
    times.erase(std::remove_if(times.begin(), times.end(),
                               [now](Tick t) { return TickElapsed(now, t) >= 3600000; }),
                times.end());
    if (static_cast<int32_t>(times.size()) >= cfg_.RegistrationsPerHour) return false;
    times.push_back(now);
    return true;
}

void HallService::Register(const Inbound& in) {
    auto req = Decode<RegisterRequest>(in.Plain);
    if (!req) return Drop(in, "short registration");
    const RegistrationRecord& r = req->Record;
    RegisterAnswer a;
    a.Status = 1;

    UserRow u;
    u.NickName = StoredNickname(r.NickName);
    u.Digest = NormalDigest(r.PasswordDigest);
    u.Type = kRegistered;
    u.HeadIndex = r.HeadIndex;
    u.Sex = r.Sex;
    u.Age = r.Age;
    u.Country = r.Country;
    u.Province = r.Province;
    u.Phone = r.Phone;
    u.Mobile = r.Mobile;
    u.Email = r.Email;
    u.QQ = r.QQ;
    u.Note = r.Note;
    const char* refusal = nullptr;
    // The address quota is checked last, so malformed records are refused without using it up.
    if (u.NickName.empty()) refusal = "no nickname";
    else if (u.Digest.empty()) refusal = "no password digest";
    else if (r.Sex != 0 && r.Sex != 1) refusal = "bad sex";
    else if (r.Age < 0 || r.Age > 150) refusal = "bad age";
    else if (r.HeadIndex < -1) refusal = "bad head picture";
    else if (!RegistrationAllowed(in.Ip)) refusal = "too many registrations from this address";

    if (!refusal) {
        // CreateUser returning 0 is taken as a storage failure.
        a.UserID = db_.CreateUser(u);
        if (a.UserID != 0) a.Status = 0;
        else refusal = "storage failed";
    }
    if (refusal)
        drops_.Limited(in.Ip, in.Port, loop_.Now(),
                       "hall: registration from " + Endpoint(in.Ip, in.Port) + " refused: " + refusal);
    else
        log_.Line("hall: registration from " + Endpoint(in.Ip, in.Port) + " stored as user " +
                  std::to_string(a.UserID));
    out_.Send(in.Ip, in.Port, Encode(a));
}

} // namespace kel::server
