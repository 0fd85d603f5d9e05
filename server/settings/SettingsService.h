#pragma once
// The room settings and notices of the room server: the room record for
// those who may change it (80001 -> 80002), a changed record (80003) merged
// field by field into the stored one, kept, and sent to the room (8013),
// and room notices (10187) sent to the room (8888). Every request is
// checked against the sender's rights; a refused one changes nothing.
#include <cstdint>

#include "core/CodeDispatcher.h"
#include "core/RoomApi.h"
#include "protocol/RoomInfo.h"

namespace kel::server {

class SettingsService {
public:
    SettingsService(IRoomApi& rooms, CodeDispatcher& codes);

    // The stored record with what a settings window sent: the window sends
    // zeros for what it does not show, so only the fields it edits are
    // taken, each only when it holds a value the room can use; owners,
    // room kind and password only from `ownership` editors. Server group,
    // mic count, short text, maximum head-count and the gift switch are
    // always the stored ones.
    static TRoomInfo Merge(const TRoomInfo& stored, const TRoomInfo& edited, bool ownership);

private:
    void Query(const Inbound& in);
    void Save(const Inbound& in);
    void Notice(const Inbound& in);

    IRoomApi& rooms_;
};

} // namespace kel::server
