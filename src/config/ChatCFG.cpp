/*
 * Loads and saves the client configuration held in TkelChatCFG: the server list from the provider,
 * the hall settings of Config.ini, per-user scrambled passwords in each user folder, and the list
 * of remembered login numbers. Load fills ports and server addresses, so it must run before they
 * are read. The login window's calls then write back through TIniFile.
 */
#include "config/ChatCFG.h"

#include <filesystem>

#include "config/ScramblePassword.h"
#include "foundation/kelDebug.h"
#include "platform/AppFolder.h"
#include "platform/IniFile.h"

namespace kel {

// Stays null until start-up creates the instance.
TkelChatCFG* GlobalChatCFG = nullptr;

namespace {

// Any byte up to the space character counts as blank, control bytes included; empty text is blank
// too.
bool IsBlankText(const std::string& s)
{
    for (char c : s)
        if (static_cast<uint8_t>(c) > ' ') return false;
    return true;
}

} // namespace

TkelChatCFG::TkelChatCFG(std::string app_folder) : AppPath(WithTrailingSlash(std::move(app_folder))) {}

void TkelChatCFG::Load(const THostResolver& resolve)
{
    TServerListRecord record{};
    // A missing provider is only logged. The empty record still goes through SetServerList, which
    // leaves zero servers.
    if (!CallServerListProvider(AppPath + kServerListProviderName, record))
        Log(std::string("server list: ") + kServerListProviderName + " missing or without KeyClient; no hall servers");
    SetServerList(record, resolve);
    LoadSettings(TIniFile(ConfigFile()));
}

void TkelChatCFG::LoadSettings(const TIniFile& ini)
{
    // Values are cast to 16 bits, so an out-of-range number wraps instead of failing.
    PortHall = static_cast<uint16_t>(ini.ReadInteger("ServerHall", "PortHall", 23456));
    PortRoom1 = static_cast<uint16_t>(ini.ReadInteger("ServerHall", "PortRoom1", 20011));
    PortRoom2 = static_cast<uint16_t>(ini.ReadInteger("ServerHall", "PortRoom2", 20022));
    PortRoom3 = static_cast<uint16_t>(ini.ReadInteger("ServerHall", "PortRoom3", 20033));
    HallURLID = ini.ReadInteger("ServerHall", "HallURLID", 0);
    PayPageUrl = ini.ReadString("ServerHall", "PayPageUrl", kDefaultPayPageUrl);
    IpLocationUrl = ini.ReadString("ServerHall", "IpLocationUrl", kDefaultIpLocationUrl);
    SavePwd = ini.ReadBool("HallLoginSet", "SavePwd", false);
    // The media ticket comes from the login answer, so every load clears it.
    MediaTicket = 0;
}

void TkelChatCFG::SetServerList(const TServerListRecord& record, const THostResolver& resolve)
{
    std::vector<uint32_t> addresses = ParseServerList(record, resolve);
    // Clearing first keeps entries of an earlier, longer list from surviving.
    ServerIP.fill(0);
    ServerCount = static_cast<int32_t>(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) ServerIP[i] = addresses[i];
}

void TkelChatCFG::SaveLoginSet(bool save_pwd)
{
    SavePwd = save_pwd;
    TIniFile(ConfigFile()).WriteBool("HallLoginSet", "SavePwd", save_pwd);
}

std::string TkelChatCFG::UserFolder(int32_t user_id) const { return AppPath + std::to_string(user_id) + "/"; }

bool TkelChatCFG::SaveUserPassword(int32_t user_id, const std::string& password)
{
    // The current user is set even when the later write fails.
    CurUserID = user_id;
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing.
    std::filesystem::create_directories(UserFolder(user_id), ec);
    return TIniFile(UserFolder(user_id) + "Config.ini").WriteString("Set", "UserPwd", ScramblePassword(password));
}

void TkelChatCFG::LoadUserPassword(int32_t user_id)
{
    std::error_code ec;
    // Without the user folder the saved password is emptied, not left over from another user.
    if (!std::filesystem::is_directory(UserFolder(user_id), ec)) {
        SavedPwd.clear();
        return;
    }
    SavedPwd = UnscramblePassword(TIniFile(UserFolder(user_id) + "Config.ini").ReadString("Set", "UserPwd", ""));
}

void TkelChatCFG::ReadLoginList(std::vector<std::string>& list) const
{
    std::error_code ec;
    // Without the file the list is left as it was.
    if (!std::filesystem::exists(LoginInfoFile(), ec)) return;
    ReadLoginList(TIniFile(LoginInfoFile()), list);
}

void TkelChatCFG::ReadLoginList(const TIniFile& ini, std::vector<std::string>& list)
{
    for (int i = 0; i <= 9; ++i) {
        // A key whose value is all blanks is a gap in the list, not a number.
        std::string value = ini.ReadString("LoginID", std::to_string(i), "");
        if (!IsBlankText(value)) list.push_back(value);
    }
}

bool TkelChatCFG::WriteLoginList(const std::string& user_id)
{
    std::vector<std::string> old;
    ReadLoginList(old);
    std::vector<std::string> fresh{user_id};
    for (const std::string& n : old)
        if (n != user_id && fresh.size() < 10) fresh.push_back(n);

    TIniFile ini(LoginInfoFile());
    // Erasing the section first removes keys past the end of the new list.
    bool ok = ini.EraseSection("LoginID");
    // ok sits after the &&, so every key is still written after a failed one.
    for (size_t i = 0; i < fresh.size(); ++i) ok = ini.WriteString("LoginID", std::to_string(i), fresh[i]) && ok;
    return ok;
}

} // namespace kel
