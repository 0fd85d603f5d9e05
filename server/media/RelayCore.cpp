#include "media/RelayCore.h"

#include <algorithm>

#include "media/MediaChannels.h"

namespace kel::server {

namespace {

// What a viewer's answer carries besides the data endpoint; the client
// keeps it and shows it nowhere.
constexpr const char* kViewAnswerText = "kelserver media relay";

uint32_t ChannelBit(uint8_t channel) { return 1u << (channel - 1); }

} // namespace

RelayCore::RelayCore(const MediaTickets& tickets, HoldsMic holds_mic, uint32_t data_ip, uint16_t data_port,
                     RelayLimits limits)
    : tickets_(tickets), holds_mic_(std::move(holds_mic)), data_ip_(data_ip), data_port_(data_port), limits_(limits) {}

bool RelayCore::Data(RelayAddr from, std::span<const uint8_t> bytes, std::vector<RelayAddr>& to) {
    auto sender = senders_.find(from.Key());
    auto packet = ReadMediaData(bytes);
    if (sender == senders_.end() || !packet || !MediaChannelValid(packet->channel)) {
        ++stats_.refused_data;
        return false;
    }
    ++stats_.packets;
    Stream& s = streams_[sender->second];
    const uint8_t ch = packet->channel;
    const uint32_t seq = packet->sequence;
    const size_t before = to.size();
    const uint32_t bit = ChannelBit(ch);
    for (Sub& sub : s.subs) {
        // Never back to the sender: it would take its own packets for an
        // echo and start its ring over.
        if (!(sub.mask & bit) || sub.addr == from) continue;
        to.push_back(sub.addr);
        Sent& sent = sub.sent[ch];
        if (!sent.any)
            sent = {true, seq, seq};
        else if (MediaSeqDistance(sent.last, seq) > 0)
            sent.last = seq;
        ++stats_.forwarded;
    }
    // Kept only when someone got it: only that can be asked for again, and
    // a channel nobody watches takes no ring.
    if (to.size() > before) {
        auto& ring = s.rings[ch];
        if (!ring) ring = std::make_unique<StreamRing>();
        ring->Put(seq, bytes);
    }
    return true;
}

std::span<const uint8_t> RelayCore::Resend(RelayAddr from, std::span<const uint8_t> bytes) {
    auto req = ReadMediaResend(bytes);
    Stream* stream = nullptr;
    Sub* sub = req && MediaChannelValid(req->channel) ? FindSub(from, &stream) : nullptr;
    std::span<const uint8_t> packet;
    if (sub) {
        const Sent& sent = sub->sent[req->channel];
        const StreamRing* ring = stream->rings[req->channel].get();
        // Only what this subscriber was sent: a request cannot fetch a
        // packet from before his subscription or on a channel he is not on.
        if (ring && sent.any && MediaSeqDistance(sent.first, req->sequence) >= 0 &&
            MediaSeqDistance(req->sequence, sent.last) >= 0)
            packet = ring->Get(req->sequence);
    }
    if (packet.empty())
        ++stats_.unanswered_resends;
    else
        ++stats_.resent;
    return packet;
}

std::vector<uint8_t> RelayCore::Register(RelayAddr from, const MediaRegister& reg) {
    if (reg.code == kMediaSendRegister) return RegisterSender(from, reg);
    if (reg.code == kMediaViewRegister) return RegisterViewer(reg);
    return {};
}

std::vector<uint8_t> RelayCore::RegisterSender(RelayAddr from, const MediaRegister& reg) {
    const auto ticket = MediaTickets::FromText(reg.ticket_text);
    int32_t user = 0;
    if (ticket && tickets_.Live(*ticket)) {
        // The ticket's user (or guest) who holds a mic; a sender that names
        // itself must be that user.
        for (int32_t u : tickets_.NumbersOf(*ticket)) {
            if ((reg.user == 0 || reg.user == u) && holds_mic_ && holds_mic_(u)) {
                user = u;
                break;
            }
        }
    }
    if (user == 0) {
        ++stats_.refused_registrations;
        return WriteMediaSendAnswer({1, reg.user});
    }
    Stream& s = streams_[user];
    if (!s.sender || !(*s.sender == from)) {
        // One socket sends one stream: an address that sent another one
        // before has moved on to this one.
        auto other = senders_.find(from.Key());
        if (other != senders_.end() && other->second != user) {
            const int32_t moved = other->second;
            auto o = streams_.find(moved);
            if (o != streams_.end()) ResetStream(o->second);
            DropIfIdle(moved);
        }
        // A new sender endpoint numbers its packets from the start again.
        ResetStream(s);
        s.sender = from;
        senders_[from.Key()] = user;
    }
    return WriteMediaSendAnswer({0, reg.user});
}

std::vector<uint8_t> RelayCore::RegisterViewer(const MediaRegister& reg) {
    const auto ticket = MediaTickets::FromText(reg.ticket_text);
    // Answered before the stream's sender is known (the grant and the
    // mic change race), and the same way every time, for the retries.
    if (!ticket || !tickets_.Live(*ticket) || reg.user <= 0) {
        ++stats_.refused_registrations;
        return WriteMediaViewAnswer({0, 0, {}});
    }
    return WriteMediaViewAnswer({data_ip_, data_port_, kViewAnswerText});
}

bool RelayCore::Subscribe(RelayAddr from, const MediaSubscribe& req, Tick now) {
    // The subscription carries no ticket; it must come from a machine that
    // holds one, and it only ever makes the relay send to its own address.
    if (req.user <= 0 || !tickets_.LiveAt(from.ip) || (may_watch_ && !may_watch_(req.user, from.ip))) {
        ++stats_.refused_subscriptions;
        return false;
    }
    auto cur = sub_user_.find(from.Key());
    if (cur != sub_user_.end() && cur->second != req.user) RemoveSub(from.Key());  // one address watches one stream
    Stream* stream = nullptr;
    if (Sub* sub = FindSub(from, &stream)) {
        for (uint8_t ch = 1; ch <= kMediaChannelCount; ++ch)
            if ((sub->mask & ChannelBit(ch)) && !(req.mask & ChannelBit(ch))) sub->sent[ch] = {};
        sub->mask = req.mask;
        sub->refreshed = now;
        return true;
    }
    if (sub_user_.size() >= limits_.max_subscriptions || subs_per_ip_[from.ip] >= limits_.max_per_ip) {
        if (subs_per_ip_[from.ip] == 0) subs_per_ip_.erase(from.ip);
        ++stats_.refused_subscriptions;
        return false;
    }
    Sub sub;
    sub.addr = from;
    sub.mask = req.mask;
    sub.refreshed = now;
    streams_[req.user].subs.push_back(sub);
    sub_user_[from.Key()] = req.user;
    ++subs_per_ip_[from.ip];
    return true;
}

size_t RelayCore::RecheckWatchers(int32_t user) {
    auto s = streams_.find(user);
    if (s == streams_.end() || !may_watch_) return 0;
    std::vector<uint64_t> gone;
    for (const Sub& sub : s->second.subs)
        if (!may_watch_(user, sub.addr.ip)) gone.push_back(sub.addr.Key());
    for (uint64_t key : gone) RemoveSub(key);
    return gone.size();
}

bool RelayCore::Unsubscribe(RelayAddr from, int32_t user) {
    auto cur = sub_user_.find(from.Key());
    if (cur == sub_user_.end() || cur->second != user) return false;
    RemoveSub(from.Key());
    return true;
}

void RelayCore::MicEnded(int32_t user) {
    if (holds_mic_ && holds_mic_(user)) return;
    // The mic is over: the stream ends here, not by the sender's silence.
    auto s = streams_.find(user);
    if (s == streams_.end()) return;
    ResetStream(s->second);
    DropIfIdle(user);
}

size_t RelayCore::Expire(Tick now) {
    std::vector<uint64_t> gone;
    for (const auto& [user, s] : streams_)
        for (const Sub& sub : s.subs)
            if (TickElapsed(now, sub.refreshed) >= kSubscriptionMs) gone.push_back(sub.addr.Key());
    for (uint64_t key : gone) RemoveSub(key);
    return gone.size();
}

bool RelayCore::HasSender(int32_t user) const {
    auto s = streams_.find(user);
    return s != streams_.end() && s->second.sender.has_value();
}

void RelayCore::ResetStream(Stream& s) {
    if (s.sender) senders_.erase(s.sender->Key());
    s.sender.reset();
    for (auto& r : s.rings) r.reset();
    for (Sub& sub : s.subs) sub.sent = {};
}

RelayCore::Sub* RelayCore::FindSub(RelayAddr addr, Stream** stream) {
    auto cur = sub_user_.find(addr.Key());
    if (cur == sub_user_.end()) return nullptr;
    auto s = streams_.find(cur->second);
    if (s == streams_.end()) return nullptr;
    for (Sub& sub : s->second.subs) {
        if (sub.addr == addr) {
            *stream = &s->second;
            return &sub;
        }
    }
    return nullptr;
}

void RelayCore::RemoveSub(uint64_t key) {
    auto cur = sub_user_.find(key);
    if (cur == sub_user_.end()) return;
    const int32_t user = cur->second;
    sub_user_.erase(cur);
    auto s = streams_.find(user);
    if (s != streams_.end()) {
        auto& subs = s->second.subs;
        auto it = std::find_if(subs.begin(), subs.end(), [key](const Sub& x) { return x.addr.Key() == key; });
        if (it != subs.end()) {
            auto n = subs_per_ip_.find(it->addr.ip);
            if (n != subs_per_ip_.end() && --n->second == 0) subs_per_ip_.erase(n);
            subs.erase(it);
        }
    }
    DropIfIdle(user);
}

void RelayCore::DropIfIdle(int32_t user) {
    auto s = streams_.find(user);
    if (s != streams_.end() && !s->second.sender && s->second.subs.empty()) streams_.erase(s);
}

} // namespace kel::server
