/*
 * Turns script text into a list of commands and runs them against one bot on the loop.
 * ParseBotScript checks each line, fills the command's number and text fields and links every
 * repeat with its end; TBotScriptRunner walks the list with a program counter, driven by a timer
 * every kStepMs. Commands that need no waiting run back to back, while one that waits is polled
 * through WaitOver until it is satisfied or its time runs out. Heard must be fed with what the bot
 * hears for expect and greet to work, and any failure ends the run through Finish with the script
 * line in the error.
 */
#include "BotScript.h"

#include <charconv>
#include <map>
#include <sstream>

namespace kel {

namespace {

// Only a whole word that fits int32_t counts: "12x" fails because parsing stops before the end,
// and "99999999999" fails with an out-of-range error.
bool Number(const std::string& word, int32_t& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && p == end;
}

// The rest of the line after `words` words, without the blanks before it.
std::string RestAfter(const std::string& line, int words) {
    // Each pass skips the blanks before a word and then the word, so RestAfter("to  7  hi  there",
    // 2) gives "hi  there" with its inner spacing kept.
    size_t i = 0;
    for (int w = 0; w < words; ++w) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

std::string Replace(std::string s, const std::string& what, const std::string& by) {
    // The search resumes after the inserted text, so a replacement containing `what` is not
    // replaced again.
    for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += by.size()) s.replace(at, what.size(), by);
    return s;
}

} // namespace

std::optional<std::vector<TBotCommand>> ParseBotScript(const std::string& text, std::string& error) {
    static const std::map<std::string, TBotCommand::Op> kOps = {
        {"login", TBotCommand::Login}, {"enter", TBotCommand::Enter},   {"say", TBotCommand::Say},
        {"to", TBotCommand::To},       {"whisper", TBotCommand::Whisper}, {"dice", TBotCommand::Dice},
        {"mic", TBotCommand::Mic},     {"unmic", TBotCommand::Unmic},   {"gift", TBotCommand::Gift},
        {"wait", TBotCommand::Wait},   {"expect", TBotCommand::Expect}, {"greet", TBotCommand::Greet},
        {"repeat", TBotCommand::Repeat}, {"end", TBotCommand::End},     {"leave", TBotCommand::Leave},
        {"quit", TBotCommand::Quit}};
    std::vector<TBotCommand> out;
    // Indices in `out` of repeats not yet closed, innermost last; each end pairs with the last
    // one.
    std::vector<size_t> open;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        // Drops the carriage return of CRLF line endings so that it does not stick to the last
        // word or to a text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // `>>` yields only non-empty words, so w[0][0] exists; a first word starting with '#'
        // makes the line a comment.
        if (w.empty() || w[0][0] == '#') continue;
        auto op = kOps.find(w[0]);
        if (op == kOps.end()) return fail("unknown command \"" + w[0] + "\"");
        TBotCommand c;
        c.What = op->second;
        c.Line = number;
        auto need_number = [&](size_t i, int32_t& v) { return i < w.size() && Number(w[i], v); };
        switch (c.What) {
        case TBotCommand::Enter:
            if (!need_number(1, c.A) || c.A <= 0) return fail("enter needs a room number");
            // The password is only the third word, so a blank cuts it.
            if (w.size() > 2) c.Text = w[2];
            break;
        case TBotCommand::Say:
        case TBotCommand::Greet:
            c.Text = RestAfter(line, 1);
            if (c.Text.empty()) return fail(w[0] + " needs a text");
            break;
        case TBotCommand::To:
        case TBotCommand::Whisper:
            if (!need_number(1, c.A) || c.A <= 0) return fail(w[0] + " needs a user number");
            c.Text = RestAfter(line, 2);
            if (c.Text.empty()) return fail(w[0] + " needs a text");
            break;
        case TBotCommand::Mic:
            c.A = 1;
            // Without a word the state stays 1; a given state must be 1 to 6.
            if (w.size() > 1 && (!need_number(1, c.A) || c.A < 1 || c.A > 6)) return fail("mic state is 1 to 6");
            break;
        case TBotCommand::Gift:
            // The user and gift numbers may be any int32 value; only the count must be positive.
            if (!need_number(1, c.A) || !need_number(2, c.B) || !need_number(3, c.C) || c.C <= 0)
                return fail("gift needs a user, a gift and a count");
            break;
        case TBotCommand::Wait:
            if (!need_number(1, c.A) || c.A < 0) return fail("wait needs milliseconds");
            break;
        case TBotCommand::Expect:
            if (w.size() < 2) return fail("expect needs a text");
            c.Text = w[1];
            // The default time is set first so that an optional third word can replace it; the
            // expected text is only the second word.
            c.A = TBotScriptRunner::kExpectMs;
            if (w.size() > 2 && (!need_number(2, c.A) || c.A < 0)) return fail("expect's time is milliseconds");
            break;
        case TBotCommand::Repeat:
            if (!need_number(1, c.A) || c.A < 0) return fail("repeat needs a count");
            // out.size() is the index this repeat will get once it is pushed below.
            open.push_back(out.size());
            break;
        case TBotCommand::End:
            if (open.empty()) return fail("end without repeat");
            c.Match = open.back();
            // Links both ways: a repeat at index 3 and its end at index 7 give out[3].Match = 7
            // and c.Match = 3.
            out[open.back()].Match = out.size();
            open.pop_back();
            break;
        default: break;
        }
        out.push_back(std::move(c));
    }
    if (!open.empty()) {
        // The error names the line of the innermost unclosed repeat.
        number = out[open.back()].Line;
        return fail("repeat without end");
    }
    return out;
}

TBotScriptRunner::TBotScriptRunner(ILoop& loop, TKelBot& bot, std::vector<TBotCommand> script)
    : loop_(loop), bot_(bot), script_(std::move(script)), timer_(loop, kStepMs) {
    timer_.OnTimer = [this](TTimer&) { Step(); };
}

void TBotScriptRunner::Start() {
    pc_ = 0;
    done_ = false;
    error_.clear();
    timer_.SetEnabled(true);
    Step();
}

void TBotScriptRunner::Finish(std::string error) {
    error_ = std::move(error);
    done_ = true;
    timer_.SetEnabled(false);
}

void TBotScriptRunner::Heard(const TBotHeard& h) {
    // heard_expected_ is cleared when a wait starts, so only a line containing the expanded text
    // heard during the expect counts.
    if ((h.What == TBotHeard::Chat || h.What == TBotHeard::Private) && pc_ < script_.size() &&
        script_[pc_].What == TBotCommand::Expect && h.Text.find(Expand(script_[pc_].Text)) != std::string::npos)
        heard_expected_ = true;
    // The bot's own entry is not greeted; Say's false outside a room is ignored.
    if (h.What == TBotHeard::Entered && !greeting_.empty() && h.From != bot_.UserID())
        bot_.Say(Replace(greeting_, "{nick}", h.FromNick));
}

std::string TBotScriptRunner::Expand(const std::string& text) const {
    std::string s = Replace(text, "{me}", std::to_string(bot_.UserID()));
    // Inside a loop {n} is the passes done plus one, so the first pass gives 1; outside any repeat
    // it gives 0.
    return Replace(s, "{n}", std::to_string(loops_.empty() ? 0 : loops_.back().second + 1));
}

void TBotScriptRunner::Step() {
    if (done_) return;
    // Commands that need no waiting run in one go, a hundred at most so
    // that an endless repeat of them still lets the loop breathe.
    for (int budget = 100; budget > 0 && !done_; --budget) {
        if (pc_ >= script_.size()) return Finish();
        const TBotCommand& c = script_[pc_];
        // WaitOver may Finish on a timeout, which is why done_ is checked before the wait's
        // command is passed.
        if (waiting_) {
            if (!WaitOver(c)) return;
            waiting_ = false;
            if (done_) return;
            ++pc_;
            continue;
        }
        if (bot_.GetState() == TKelBot::State::Failed) return Finish("line " + std::to_string(c.Line) + ": " + bot_.LastError());
        if (Run(c)) {
            // Repeat and End move pc_ themselves in Run; after Quit or a failed in_room, done_
            // stops the loop with pc_ unchanged.
            if (!done_ && c.What != TBotCommand::End && c.What != TBotCommand::Repeat) ++pc_;
            continue;
        }
        // The command waits: later timer ticks come back through the waiting_ branch above.
        waiting_ = true;
        wait_start_ = loop_.Now();
        heard_expected_ = false;
        return;
    }
}

bool TBotScriptRunner::Run(const TBotCommand& c) {
    // Outside a room the command is skipped and the script finishes with "not in a room".
    auto in_room = [&] {
        if (bot_.GetState() == TKelBot::State::InRoom) return true;
        Finish("line " + std::to_string(c.Line) + ": not in a room");
        return false;
    };
    switch (c.What) {
    // Login and Enter return false so that the runner waits for the bot's state to change.
    case TBotCommand::Login: bot_.Login(); return false;
    case TBotCommand::Enter: bot_.EnterRoom(c.A, c.Text); return false;
    case TBotCommand::Say: if (in_room()) bot_.Say(Expand(c.Text)); return true;
    case TBotCommand::To: if (in_room()) bot_.SayTo(c.A, Expand(c.Text)); return true;
    case TBotCommand::Whisper: if (in_room()) bot_.Whisper(c.A, Expand(c.Text)); return true;
    case TBotCommand::Dice: if (in_room()) bot_.Dice(); return true;
    // Normally false so the runner waits for a slot; true only when in_room has just finished the
    // script.
    case TBotCommand::Mic: if (in_room()) bot_.TakeMic(static_cast<uint8_t>(c.A)); return done_;
    case TBotCommand::Unmic: if (in_room()) bot_.LeaveMic(); return true;
    case TBotCommand::Gift: if (in_room()) bot_.GiveGift(c.A, c.B, c.C); return true;
    case TBotCommand::Wait: return false;
    case TBotCommand::Expect: return false;
    case TBotCommand::Greet: greeting_ = c.Text; return true;
    case TBotCommand::Repeat:
        loops_.emplace_back(pc_, 0);
        ++pc_;
        return true;
    case TBotCommand::End: {
        // With repeat 3, passes 1 and 2 jump to start + 1, and pass 3 pops the loop and moves past
        // the end; a count of 0 never meets the condition and loops for ever.
        auto& [start, passes] = loops_.back();
        ++passes;
        const int32_t count = script_[start].A;
        if (count != 0 && passes >= count) {
            loops_.pop_back();
            ++pc_;
        } else {
            pc_ = start + 1;
        }
        return true;
    }
    case TBotCommand::Leave: bot_.LeaveRoom(); return true;
    // Finish without an error ends the script right after the logout.
    case TBotCommand::Quit: bot_.Quit(); Finish(); return true;
    }
    return true;
}

bool TBotScriptRunner::WaitOver(const TBotCommand& c) {
    const uint32_t waited = TickElapsed(loop_.Now(), wait_start_);
    auto give_up = [&](uint32_t limit, const char* what) {
        if (waited < limit) return false;
        Finish("line " + std::to_string(c.Line) + ": " + what);
        return true;
    };
    const TKelBot::State s = bot_.GetState();
    if (s == TKelBot::State::Failed) {
        Finish("line " + std::to_string(c.Line) + ": " + bot_.LastError());
        return true;
    }
    switch (c.What) {
    case TBotCommand::Login:
        // give_up returns true after Finish, so Step sees done_ set instead of waiting on.
        return s == TKelBot::State::InHall || s == TKelBot::State::InRoom || give_up(kLoginMs, "no login");
    case TBotCommand::Enter: return s == TKelBot::State::InRoom || give_up(kEnterMs, "room not entered");
    case TBotCommand::Mic: return bot_.MicSlot() >= 0 || give_up(kMicMs, "no mic granted");
    // A plain wait never fails; it only ends when its milliseconds have passed.
    case TBotCommand::Wait: return waited >= static_cast<uint32_t>(c.A);
    case TBotCommand::Expect:
        return heard_expected_ || give_up(static_cast<uint32_t>(c.A), ("not heard: " + c.Text).c_str());
    default: return true;
    }
}

} // namespace kel
