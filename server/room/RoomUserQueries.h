#pragma once
// The room server's answers about single users: profiles (19001/19002),
// the IP query (19009/19010) with its rights check, and the manager list
// (80010/80011).
#include "core/CodeDispatcher.h"
#include "core/RoomApi.h"
#include "core/Storage.h"

namespace kel::server {

class RoomUserQueries {
public:
    RoomUserQueries(IRoomApi& rooms, Storage& db, CodeDispatcher& codes);

private:
    void ProfileQuery(const Inbound& in);
    void AddressQuery(const Inbound& in);
    void ManagerListQuery(const Inbound& in);

    IRoomApi& rooms_;
    Storage& db_;
};

} // namespace kel::server
