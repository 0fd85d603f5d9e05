// INI files as the client finds them beside the program and in the user's
// folder: the profile reader on its own (every section, key and value, the
// integer and boolean rules), the client configuration (Config.ini), the
// remembered-login list (LoginInfo.dat), the level catalogue (UserLevel.ini)
// with its welcome templates filled in, and the saved password. A write of
// one key keeps every other section as it was. The profiles are read from
// memory, by the rules the files are read and written with, so a run
// touches no disk.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "config/ChatCFG.h"
#include "config/ScramblePassword.h"
#include "config/TypeCFG.h"
#include "foundation/kelUtils.h"
#include "platform/IniFile.h"

namespace {

using Sections = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Sections ReadAll(const kel::TIniFile& ini) {
    Sections all;
    for (const std::string& s : ini.ReadSections()) {
        all.emplace_back(s, ini.ReadSectionValues(s));
        for (const auto& [key, value] : all.back().second) {
            KEL_FUZZ_CHECK(ini.ValueExists(s, key));
            ini.ReadInteger(s, key, -7);
            ini.ReadBool(s, key, true);
        }
        KEL_FUZZ_CHECK(ini.SectionExists(s));
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    kel::TIniFile ini = kel::TIniFile::FromText(text);
    const Sections before = ReadAll(ini);
    kel::TIniFile::ParseProfileInt(text, 3);

    kel::TkelChatCFG cfg("/nonexistent");
    cfg.LoadSettings(ini);
    std::vector<std::string> logins;
    kel::TkelChatCFG::ReadLoginList(ini, logins);
    KEL_FUZZ_CHECK(logins.size() <= 10);

    // The user folder's Config.ini keeps the scrambled password.
    kel::UnscramblePassword(ini.ReadString("Set", "UserPwd", ""));

    kel::TkelTypeCFG levels(ini);
    for (int i = 0; i < levels.LevelCount(); ++i) {
        KEL_FUZZ_CHECK(levels.LevelIndex(levels.LevelNames()[static_cast<size_t>(i)]) >= 0);
        kel::FillTemplate(levels.WelcomeTemplate(i), {std::string("a"), int64_t{7}, std::string("b")});
    }

    // One key written: the text is read again, only that line changes.
    if (ini.WriteString("FuzzWritten", "Key", "value 1")) {
        const kel::TIniFile again = kel::TIniFile::FromText(ini.Text());
        KEL_FUZZ_CHECK(again.ReadString("FuzzWritten", "Key") == "value 1");
        Sections after = ReadAll(again);
        auto is_written = [](const auto& s) { return kel::SameText(s.first, "FuzzWritten"); };
        Sections kept = before;
        std::erase_if(kept, is_written);
        std::erase_if(after, is_written);
        KEL_FUZZ_CHECK(after == kept);
    }
    return 0;
}
