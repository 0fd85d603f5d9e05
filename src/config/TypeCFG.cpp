/*
 * Reads the level catalogue into TkelTypeCFG and looks levels up by name. It also fills welcome
 * templates with their arguments by its own scan, without any printf-style formatting.
 */
#include "config/TypeCFG.h"

#include "foundation/kelUtils.h"
#include "platform/IniFile.h"

namespace kel {

// Stays null until start-up creates the instance.
TkelTypeCFG* GlobalTypeCFG = nullptr;

namespace {

// Strips every byte up to the space character from both ends, zero bytes included.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}


} // namespace

TkelTypeCFG::TkelTypeCFG(const std::string& file_name) : TkelTypeCFG(TIniFile(file_name)) {}

TkelTypeCFG::TkelTypeCFG(const TIniFile& ini)
{
    for (auto& [name, tmpl] : ini.ReadSectionValues("UserInRoom")) {
        level_names_.push_back(name);
        // An empty template falls back to the default one, so every level has text.
        templates_.push_back(tmpl.empty() ? std::string(kDefaultWelcomeTemplate) : tmpl);
    }
    GiftColor = ini.ReadString("BGCOLOR", "Gift", "FFFFFF");
    PubChatColor = ini.ReadString("BGCOLOR", "PubChat", "FFFFFF");
    PriChatColor = ini.ReadString("BGCOLOR", "PriChat", "FFFFFF");
    LogoName = ini.ReadString("LogoName", "LogoName", "");
}

int TkelTypeCFG::LevelIndex(std::string_view name) const
{
    // Both sides are trimmed: the lookup forgives blanks and control bytes
    // around the name it is given, and a key the INI reader kept with such
    // bytes (a zero byte included) still finds itself.
    name = Trim(name);
    for (size_t i = 0; i < level_names_.size(); ++i)
        if (SameText(Trim(level_names_[i]), name)) return static_cast<int>(i);
    return -1;
}

std::string TkelTypeCFG::WelcomeTemplate(int index) const
{
    return index >= 0 && index < LevelCount() ? templates_[static_cast<size_t>(index)] : std::string();
}

std::string FillTemplate(std::string_view tmpl, const std::vector<TTemplateArg>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        char f = i + 1 < tmpl.size() ? tmpl[i + 1] : '\0';
        // A '%' not followed by s, d or '%' is copied as it stands, and so is a '%' at the very
        // end.
        if (c != '%' || (f != 's' && f != 'd' && f != '%')) {
            out += c;
            continue;
        }
        ++i;
        if (f == '%') {
            out += '%';
            continue;
        }
        // With no argument left the place is dropped. Example: "%s and %s" with the single
        // argument "A" gives "A and ".
        if (next >= args.size()) continue;
        const TTemplateArg& a = args[next++];
        if (f == 's') {
            // Example: "%s(%d)" with "Ann" and 5 gives "Ann(5)". A number given to %s prints as
            // digits; text given to %d prints 0.
            out += std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : std::to_string(std::get<int64_t>(a));
        } else {
            out += std::holds_alternative<int64_t>(a) ? std::to_string(std::get<int64_t>(a)) : std::string("0");
        }
    }
    return out;
}

} // namespace kel
