#pragma once
// The loudspeaker conversation: the paid broadcast a member sends (81018),
// the server's answer with the balance after the charge (81020) and the
// broadcast every room of the community receives (8003). The settings block
// travels unchanged from the request into the broadcast, except for the two
// link lengths, which the broadcast fills from the link it carries.
#include <cstdint>
#include <string>

#include "foundation/WireReader.h"
#include "foundation/WireWriter.h"
#include "protocol/Commands.h"
#include "protocol/RoomHeader.h"

namespace kel {

// Longest loudspeaker text and longest link caption or target, in GBK bytes.
inline constexpr size_t kMaxLabaText = 500;
inline constexpr size_t kMaxLabaLink = 64;

// The 51-byte settings block: 0 sender; 4 room sent from; 8 kind (0 small,
// 1 big with background); 9 background number (0 none); 10 repeat count;
// 14 zero; 18 string[15] font name; 34 font size; 38 font colour (red in
// the low byte); 42 font styles (bold, italic, underline, strike-out); 43
// link caption length; 47 link target length.
struct LabaSettings {
    static constexpr size_t kLength = 51;
    int32_t UserID = 0;
    int32_t RoomID = 0;
    uint8_t Kind = 0;
    uint8_t BackIndex = 0;
    int32_t Repeat = 1;
    std::string FontName;
    int32_t FontSize = 0;
    int32_t FontColor = 0;
    uint8_t FontStyles = 0;
    int32_t CaptionLength = 0;
    int32_t TargetLength = 0;
    bool operator==(const LabaSettings&) const = default;
    void Write(WireWriter& w) const;
    void Read(WireReader& r);
};

inline constexpr uint8_t kSmallLaba = 0;
inline constexpr uint8_t kBigLaba = 1;

// 81018, 118 + L bytes: header; 26 six zero bytes; 32 string[30] own nick;
// 63 settings; 114 int32 text length L; 118 L bytes of text.
struct SendLabaRequest {
    static constexpr int32_t kCode = cmd::kSendLoudspeaker;
    static constexpr size_t kFixedLength = 118;
    RoomRequestHeader Head;
    std::string NickName;
    LabaSettings Settings;
    std::string Text;  // UTF-8; written as at most kMaxLabaText GBK bytes
    void Write(WireWriter& w) const;
    // Refuses a negative length, one past the message or past kMaxLabaText.
    bool Read(WireReader& r);
};

// 81020, 24 bytes: 8 int32 user; 16 int32 result; 20 int32 the sender's
// coins after the charge.
struct LabaAnswer {
    static constexpr int32_t kCode = cmd::kLoudspeakerAnswer;
    static constexpr size_t kLength = 24;
    static constexpr int32_t kDone = 0;
    static constexpr int32_t kNoCoins = 7;
    int32_t UserID = 0;
    int32_t Result = 0;
    int32_t Coins = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 8003, 102 + T bytes: 8 int32 sender; 16 string[30] nick; 47 settings (so
// 51 room, 55 kind, 56 background, 85 colour, 90 A, 94 B); 98 int32 total
// length T; 102 T bytes: the text (T - A - B), the link caption (A), the
// link target (B).
struct LabaBroadcast {
    static constexpr int32_t kCode = cmd::kLoudspeaker;
    static constexpr size_t kFixedLength = 102;
    int32_t UserID = 0;
    std::string NickName;
    LabaSettings Settings;
    std::string Text;
    std::string LinkCaption;
    std::string LinkTarget;
    // A and B are written from the caption and target as they go out.
    void Write(WireWriter& w) const;
    // The three lengths must agree with each other and with the message:
    // none negative, A + B within T, T within what was received, the text
    // within kMaxLabaText and each link part within kMaxLabaLink.
    bool Read(WireReader& r);
};

} // namespace kel
