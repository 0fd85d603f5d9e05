#pragma once
// What a room window shares with the rest of the application: the cipher,
// the catalogues, the phrase library and the emoticons, the installation
// folder and the room ports. The hall fills it from the application's
// instances; the room and its features never reach for those themselves,
// so a test hands each room exactly what it means it to have.
#include <array>
#include <cstdint>
#include <string>

namespace kel {

class TEncrypt;
class TGift;
class TkelTypeCFG;
class TLanguageRes;
class TEmotion;
class IIpLocator;
class TSharedAudio;

struct TRoomContext {
    TEncrypt* Cipher = nullptr;
    const TkelTypeCFG* Levels = nullptr;
    const TGift* Gifts = nullptr;
    const TLanguageRes* Phrases = nullptr;     // nullptr: no fun phrases
    const TEmotion* Emotions = nullptr;        // nullptr: no emoticons
    std::string AppPath;                       // trailing '/'
    std::array<uint16_t, 3> RoomPorts{};       // PortRoom1..3
    IIpLocator* Locator = nullptr;             // nullptr: locations stay empty
    TSharedAudio* Audio = nullptr;             // the program's output and audio settings; nullptr: the room's own
};

} // namespace kel
