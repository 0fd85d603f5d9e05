#pragma once
// The codes one port serves and the service that owns each. Services
// register the client requests they handle; a code must be a request of
// the port's conversations in the command table, and it has exactly one
// owner: a second registration is an error when the server starts, never a
// silent replacement. A code nobody owns is dropped by the port's owner.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/MessageSink.h"
#include "protocol/Commands.h"

namespace kel::server {

// Thrown by Register for a code that is not a request of the port or is
// owned already: a fault in how the server is put together.
class DispatchError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class CodeDispatcher {
public:
    using Handler = std::function<void(const Inbound&)>;

    CodeDispatcher(std::string port, std::initializer_list<Conversation> conversations);

    // Makes `owner` the handler of `code`; throws DispatchError as above.
    void Register(int32_t code, const std::string& owner, Handler handler);
    // Runs the owner of the message's code; false when nobody owns it.
    bool Dispatch(const Inbound& in) const;

    // The owner of `code`, empty when nobody owns it.
    std::string OwnerOf(int32_t code) const;
    // The codes registered, in code order.
    std::vector<int32_t> Codes() const;
    // The port's requests in the command table that nobody owns yet.
    std::vector<int32_t> Unowned() const;

private:
    bool IsRequest(int32_t code) const;

    struct Entry {
        std::string owner;
        Handler handler;
    };
    std::string port_;
    // The client requests of the port's conversations, sorted: looked up
    // at every registration instead of going through the whole table.
    std::vector<int32_t> requests_;
    std::map<int32_t, Entry> entries_;
};

} // namespace kel::server
