/*
 * Answers three per-user requests on the room port, each registered with the dispatcher under one
 * owner name. A profile comes from storage or, for a guest, from the room's member record. A
 * member's IP address is given only when the asker's rights allow it, and the room's manager list
 * is gated the same way. Each answer goes back to the requesting endpoint through the room API.
 */
#include "room/RoomUserQueries.h"

#include "config/Rights.h"
#include "core/ServerLog.h"
#include "protocol/LayoutSupport.h"
#include "protocol/RoomUserMessages.h"

namespace kel::server {

RoomUserQueries::RoomUserQueries(IRoomApi& rooms, Storage& db, CodeDispatcher& codes) : rooms_(rooms), db_(db) {
    const std::string owner = "user queries";
    codes.Register(kel::ProfileQuery::kCode, owner, [this](const Inbound& in) { ProfileQuery(in); });
    codes.Register(kel::AddressQuery::kCode, owner, [this](const Inbound& in) { AddressQuery(in); });
    codes.Register(kel::ManagerListQuery::kCode, owner, [this](const Inbound& in) { ManagerListQuery(in); });
}

void RoomUserQueries::ProfileQuery(const Inbound& in) {
    // When ReadRequest yields nothing the method returns without an answer; otherwise r holds the
    // decoded message, the room and the sending member.
    auto r = ReadRequest<kel::ProfileQuery>(rooms_, in, "profile query");
    if (!r) return;
    const kel::ProfileQuery* req = &r->Msg;
    // Null when the asked user has no stay in this room; the profile is still answered from
    // storage.
    const Member* asked = r->Room.Find(req->AskedID);
    ProfileAnswer a;
    TUserProfile& p = a.Profile;
    p.UserID = req->AskedID;
    // A stored user fills every profile field here; the level text below comes only from a present
    // member.
    if (auto u = db_.FindUser(req->AskedID)) {
        p.NickName = u->NickName;
        p.Sex = u->Sex;
        p.Age = u->Age;
        p.Country = u->Country;
        p.Province = u->Province;
        p.Phone = u->Phone;
        p.Mobile = u->Mobile;
        p.Email = u->Email;
        p.QQ = u->QQ;
        p.Note = u->Note;
    } else {
        // A guest has no stored profile: what the room knows, contacts hidden.
        p.ContactHidden = 1;
        if (asked) p.NickName = asked->Record.NickName;
    }
    // The level text as the room shows it.
    if (asked) p.LevelText = asked->Record.LevelName;
    rooms_.Reply(in, Encode(a));
}

void RoomUserQueries::AddressQuery(const Inbound& in) {
    auto req = Decode<kel::AddressQuery>(in.Plain);
    if (!req) return rooms_.Drop(in, "short address query");
    RoomState* room = rooms_.FindRoom(req->RoomID);
    // The asker's ticket is checked here directly rather than through FindMember.
    if (!room) return rooms_.Drop(in, "address query for a room without stays");
    const Member* asker = room->Find(req->UserID);
    if (!asker || asker->Ticket != req->RoomTicket) return rooms_.Drop(in, "address query of no stay");
    AddressAnswer a;
    a.UserID = req->AskedID;
    // The right is checked before the target is looked up, so an asker without it learns nothing
    // of whether the target is present.
    if (!HasRight(asker->Record.RightLevel, right::kSeeAddress)) {
        a.Status = AddressAnswer::kNoRight;
    } else if (const Member* target = room->Find(req->AskedID)) {
        a.Status = AddressAnswer::kFound;
        a.Ip = target->Ip;
    } else {
        a.Status = AddressAnswer::kUserGone;
    }
    rooms_.Reply(in, Encode(a));
    rooms_.Log().Line("room: user " + std::to_string(req->UserID) + " asked for the address of " +
                      std::to_string(req->AskedID) + ", status " + std::to_string(a.Status));
}

void RoomUserQueries::ManagerListQuery(const Inbound& in) {
    auto r = ReadRequest<kel::ManagerListQuery>(rooms_, in, "manager list query");
    if (!r) return;
    const kel::ManagerListQuery* req = &r->Msg;
    // A member without the managers right gets no answer, only a drop entry.
    if (!HasRight(r->From.Record.RightLevel, right::kManagers))
        return rooms_.Drop(in, "manager list query without the right");
    ManagerList list;
    for (auto& [id, nick] : db_.Managers(req->Head.RoomID)) list.Users.push_back({id, nick});
    rooms_.Reply(in, Encode(list));
}

} // namespace kel::server
