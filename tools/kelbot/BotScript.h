#pragma once
// A bot's script: one command a line, run in order on the loop. A command
// that waits (login, enter, mic, wait, expect) holds the script until what
// it waits for happens or its time is up; a time-out fails the script.
//
//   # a comment
//   login                    log in (members with the bot's number and password, else as a guest)
//   enter ROOM [PASSWORD]    enter a room and wait until inside
//   say TEXT                 chat to everybody
//   to USER TEXT             chat to one user, in public
//   whisper USER TEXT        whisper to one user
//   dice                     throw the dice
//   mic [STATE]              ask for a mic (1: a public mic or the queue) and wait for it
//   unmic                    leave the mic
//   gift USER GIFT COUNT     give COUNT of gift GIFT to USER
//   wait MS                  wait
//   expect TEXT [MS]         wait until a chat line containing TEXT is heard (10 s by default)
//   greet TEXT               from now on say TEXT whenever somebody enters ({nick} is his name)
//   repeat N                 run the lines up to the matching "end" N times (0: for ever)
//   end
//   leave                    leave the room
//   quit                     log out; the script ends
//
// In TEXT, {n} is the repetition's number (from 1), {me} the bot's number.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bot.h"
#include "platform/Timer.h"

namespace kel {

struct TBotCommand {
    enum Op { Login, Enter, Say, To, Whisper, Dice, Mic, Unmic, Gift, Wait, Expect, Greet, Repeat, End, Leave, Quit };
    Op What = Say;
    int32_t A = 0;       // room, user, state, milliseconds, count
    int32_t B = 0;       // gift
    int32_t C = 0;       // gift count
    std::string Text;    // chat text, room password, expected text
    int Line = 0;        // in the file, from 1
    size_t Match = 0;    // repeat: index of its end; end: index of its repeat
};

// Parses a script; on a mistake returns nothing and names the line in `error`.
std::optional<std::vector<TBotCommand>> ParseBotScript(const std::string& text, std::string& error);

class TBotScriptRunner {
public:
    static constexpr uint32_t kStepMs = 20;
    static constexpr uint32_t kLoginMs = 15000;
    static constexpr uint32_t kEnterMs = 20000;
    static constexpr uint32_t kMicMs = 10000;
    static constexpr uint32_t kExpectMs = 10000;

    TBotScriptRunner(ILoop& loop, TKelBot& bot, std::vector<TBotCommand> script);
    void Start();

    bool Done() const { return done_; }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // The bot heard something (the runner's expect and greet use it).
    void Heard(const TBotHeard& h);

private:
    void Step();
    // Runs the current command; true when the script may go on at once.
    bool Run(const TBotCommand& c);
    // Whether the waiting command is satisfied; fails it when its time is up.
    bool WaitOver(const TBotCommand& c);
    std::string Expand(const std::string& text) const;
    void Finish(std::string error = {});

    ILoop& loop_;
    TKelBot& bot_;
    std::vector<TBotCommand> script_;
    TTimer timer_;
    size_t pc_ = 0;
    bool waiting_ = false;
    Tick wait_start_ = 0;
    bool heard_expected_ = false;
    std::string greeting_;
    // Open repeats: (index of the repeat, passes done).
    std::vector<std::pair<size_t, int32_t>> loops_;
    bool done_ = false;
    std::string error_;
};

} // namespace kel
