#pragma once
// TKelBot: one headless user of the community on the client's own core.
// It logs in through the hall (THallSession, as a member or a guest),
// enters a room with the room session and its mic, gift and chat features
// (TChatRoom, TMicControl, TGiftControl, TChatArea) exactly as the room
// window puts them together, and then chats, whispers, throws dice, takes
// and leaves mics, sends its voice from a capture device (a tone, a WAV
// file) through the own sender and gives gifts. What it hears (chat lines,
// dice, system lines, users coming and going) is reported through
// callbacks. Everything runs on the loop's thread; many bots share one
// loop.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Loop.h"
#include "platform/Timer.h"
#include "shell/HallSession.h"

namespace kel {

class SharedSocketReader;
class TGift;
class TkelTypeCFG;
class TPackUdp;
class TBotRoom;

struct TBotOptions {
    uint32_t ServerIp = 0x0100007F;  // network byte order; 127.0.0.1
    uint16_t HallPort = 23456;
    std::array<uint16_t, 3> RoomPorts{20011, 20022, 20033};
    int32_t UserID = 0;              // 0: a guest
    std::string Password;            // plain text; sent as its digest
    // The capture device of the bot's voice ("tone:440", "wav:FILE",
    // "silence"); empty: the bot has no voice and its mic carries none.
    std::string Voice;
    // Catalogues shared by every bot of the process (may be null).
    const TkelTypeCFG* Levels = nullptr;
    const TGift* Gifts = nullptr;
    // True: the chat area turns every chat message into its screen lines
    // as the window's does (the lines then go nowhere). False: chat
    // messages are only decoded and reported, which is all a load run's
    // hundreds of bots need of them; what the bot sends is the same.
    bool ChatScreens = true;
    // The thread that reads the bot's sockets, shared with other bots
    // (null: each socket has a receive thread of its own).
    SharedSocketReader* Reader = nullptr;
};

// Something the bot heard in its room.
struct TBotHeard {
    enum Kind { Chat, Private, Dice, System, Entered, Left, MicGranted, MicEnded, Gift };
    Kind What = Chat;
    int32_t From = 0;
    std::string FromNick;
    int32_t To = 0;
    std::string Text;
};

class TKelBot : private IHallView {
public:
    enum class State { Idle, LoggingIn, InHall, Entering, InRoom, Closed, Failed };

    TKelBot(ILoop& loop, TBotOptions options);
    ~TKelBot() override;
    TKelBot(const TKelBot&) = delete;
    TKelBot& operator=(const TKelBot&) = delete;

    // Opens the hall endpoint and starts probing and the login.
    void Login();
    // Asks the hall for the room (again and again while the hall's pause
    // between entries holds it back, until the room is entered).
    void EnterRoom(int32_t room_id, std::string room_password = {});
    // Leaves the room (the leave request goes out); the bot stays in the hall.
    void LeaveRoom();
    // Logs out of the hall and closes everything.
    void Quit();

    // ---- in the room; each returns false when the bot is not in a room.
    bool Say(const std::string& text);
    bool Whisper(int32_t user_id, const std::string& text);
    bool SayTo(int32_t user_id, const std::string& text);
    bool Dice();
    // Asks for a mic (state 1: a public mic, or the queue).
    bool TakeMic(uint8_t state = 1);
    bool LeaveMic();
    bool GiveGift(int32_t user_id, int32_t gift_id, int32_t count);

    State GetState() const { return state_; }
    const std::string& LastError() const { return error_; }
    // The own number in the room (a guest's is handed out at the entry).
    int32_t UserID() const;
    const std::string& NickName() const { return own_.NickName; }
    int32_t RoomID() const;
    // The public mic slot held (0..2), or -1.
    int MicSlot() const;
    // Users in the room, the bot included.
    int UsersInRoom() const;
    bool Sending() const;     // the own sender runs (a mic was granted)
    bool VoiceSent() const;
    // The coins the server last confirmed after a gift (-1: none yet).
    int64_t Coins() const;   // the own sender has sent voice

    // Everything heard in the room.
    std::function<void(const TBotHeard&)> OnHeard;
    // State changes and errors, as a line of text.
    std::function<void(const std::string&)> OnEvent;

private:
    // IHallView
    void SetStatus(const std::string&) override {}
    void SetStatusVisible(bool) override {}
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string&, const std::string&) override { return true; }
    void CloseHall() override;
    void Navigate(const std::string&) override {}
    void ShowRoomPassword() override;
    void ShowUpgrade(int32_t) override;
    void SelfInfoAnswered(int32_t) override {}
    bool HasCamera() override { return false; }
    std::vector<int32_t> OpenRooms() override;
    void BringRoomToFront(int32_t) override {}
    void CloseRoom(int32_t) override { LeaveRoom(); }
    void CloseAllRooms() override { LeaveRoom(); }
    void OpenRoom(const RoomEntryAnswer& answer, uint32_t room_server_ip) override;
    void LoginAccepted(const LoginAnswer& answer) override;

    void Event(const std::string& text);
    void Fail(const std::string& text);
    void OnEntryTimer();
    void RoomClosedByServer(const std::string& why);

    ILoop& loop_;
    TBotOptions opt_;
    TOwnUser own_;
    int32_t media_ticket_ = 0;
    std::unique_ptr<TPackUdp> hall_udp_;
    std::unique_ptr<THallSession> hall_;
    std::unique_ptr<TBotRoom> room_;
    // A room closed from one of its own handlers is freed on the next tick.
    std::unique_ptr<TBotRoom> closing_room_;
    TTimer entry_timer_;
    int32_t want_room_ = 0;
    Tick last_entry_ = 0;
    std::string room_password_;
    State state_ = State::Idle;
    std::string error_;
};

const char* StateName(TKelBot::State s);

} // namespace kel
