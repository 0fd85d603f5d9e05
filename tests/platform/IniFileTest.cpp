/*
 * Tests TIniFile, a reader and writer of sectioned key=value profiles, against files written into
 * a fresh TempDir for each test. Lookups ignore letter case and take the first matching section
 * and key. Each test checks results twice: through the reading calls, and by reading the file's
 * raw bytes back. Writes, deletes and section erasures change only the lines they concern and keep
 * the BOM, line endings, comments and blank lines. A profile built from text in memory must change
 * byte for byte as the file does.
 */
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "support/TempDir.h"

using namespace kel;
using kel::test::TempDir;

namespace {

// Each oddity here is used by a case below: blanks around a value, quotes with a blank inside
// them, a hex number, two keys differing only in case, a line with no '=', and a later
// "[serverhall]" that repeats the first section in another case.
const char* kSample =
    "; installation defaults\n"
    "[ServerHall]\n"
    "PortHall = 23456 \n"
    "PayPageUrl=\"http://pay.example/ \"\n"
    "HallURLID=0x1F\n"
    "portroom1=12px\n"
    "PortRoom1=999\n"
    "Broken line without equals\n"
    "\n"
    "[Set]\n"
    "SkinIndex=2\n"
    "[serverhall]\n"
    "PortRoom2=1\n";

} // namespace

// Each key is read as text and as a number with different defaults. This tells a missing key (-7)
// apart from a present key whose text gives no number (PayPageUrl gives 0).
TEST(IniFile, ReadsValuesAsTheProfileFunctionsDo) {
    TempDir dir;
    TIniFile ini(dir.Write("Config.ini", kSample));
    struct Case {
        const char* section;
        const char* key;
        const char* text;  // ReadString with default "def"
        int32_t number;    // ReadInteger with default -7
    } cases[] = {
        {"ServerHall", "PortHall", "23456", 23456},              // blanks around key and value
        {"SERVERHALL", "porthall", "23456", 23456},              // letter case ignored
        {"ServerHall", "PayPageUrl", "http://pay.example/ ", 0},  // quotes removed, inner blank kept
        {"ServerHall", "HallURLID", "0x1F", 31},                 // hexadecimal
        {"ServerHall", "PortRoom1", "12px", 12},                 // first of two equal keys, leading digits
        {"ServerHall", "PortRoom2", "def", -7},                  // only the first equal section counts
        {"ServerHall", "Broken line without equals", "def", -7},
        {"Set", "SkinIndex", "2", 2},
        {"Set", "Missing", "def", -7},
        {"Nowhere", "SkinIndex", "def", -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.text);
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, -7), c.number);
    }
    // The second "[serverhall]" adds no entry, so sections are listed once, spelled as first seen.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"ServerHall", "Set"}));
    // Keys come only from the first matching section, spelled as first seen: "portroom1", not
    // "PortRoom1". The line without '=' and PortRoom2 of the repeated section are absent.
    EXPECT_EQ(ini.ReadSection("serverhall"),
              (std::vector<std::string>{"PortHall", "PayPageUrl", "HallURLID", "portroom1"}));
}

// The default 42 comes back only for empty or blank text; other text without leading digits gives
// 0. "0X10" gives 16, "0b101" 5, "0o17" 15, while "007" is plain 7. Values wrap to 32 bits, so
// 4294967295 becomes -1.
TEST(IniFile, IntegerAndBooleanTextTable) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 42},  // empty value gives the default
        {"   ", 42},
        {"0", 0},
        {"-15", -15},
        {"+8", 8},
        {"0X10", 16},
        {"0b101", 5},
        {"0o17", 15},
        {"007", 7},
        {"abc", 0},
        {"true", 0},  // booleans are integers: text that is no number is false
        {"1 2", 1},
        {"4294967295", -1},  // 32-bit wrap-around
        {"2147483648", INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TIniFile::ParseProfileInt(c.text, 42), c.value);
    }
    TempDir dir;
    // ReadBool follows the integer rule: nonzero is true and zero false. "true" parses to 0, so it
    // is false, and an empty value gives the default just as an absent key does.
    TIniFile ini(dir.Write("b.ini", "[A]\nyes=2\nno=0\nword=true\nempty=\n"));
    EXPECT_TRUE(ini.ReadBool("A", "yes", false));
    EXPECT_FALSE(ini.ReadBool("A", "no", true));
    EXPECT_FALSE(ini.ReadBool("A", "word", true));
    EXPECT_TRUE(ini.ReadBool("A", "empty", true));
    EXPECT_TRUE(ini.ReadBool("A", "absent", true));
}

// A missing file reads as empty. The first write creates it with "\n" line ends, and WriteBool
// stores true as 1.
TEST(IniFile, MissingFileGivesDefaultsAndWritingCreatesIt) {
    TempDir dir;
    TIniFile ini(dir.File("new.ini"));
    EXPECT_EQ(ini.ReadString("S", "K", "x"), "x");
    EXPECT_TRUE(ini.ReadSections().empty());
    ASSERT_TRUE(ini.WriteInteger("S", "K", 5));
    ASSERT_TRUE(ini.WriteBool("S", "On", true));
    EXPECT_EQ(dir.Read("new.ini"), "[S]\nK=5\nOn=1\n");

    TIniFile nowhere(dir.File("no/such/folder/x.ini"));
    // The write fails because the folders are not created.
    EXPECT_FALSE(nowhere.WriteString("S", "K", "v"));
    // Something that is not a readable file is never replaced.
    dir.Write("folder.ini/keep", "x");
    // The path is a folder; the write fails and the folder's contents are left alone.
    TIniFile folder(dir.File("folder.ini"));
    EXPECT_FALSE(folder.WriteString("S", "K", "v"));
    EXPECT_EQ(dir.Read("folder.ini/keep"), "x");
}

TEST(IniFile, WritingChangesOnlyItsLineAndKeepsTheRest) {
    TempDir dir;
    // A BOM, CRLF line ends and a non-ASCII section name must all survive rewriting.
    std::string path = dir.Write("c.ini",
                                 "\xEF\xBB\xBF; comment\r\n"
                                 "[一]\r\n"
                                 "Name=旧\r\n"
                                 "Other=1\r\n"
                                 "\r\n"
                                 "[Two]\r\n"
                                 "x=1\r\n");
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("一", "NAME", "新 值"));   // existing key keeps its spelling
    // The added key goes after Other, ahead of the blank line that ends the section.
    ASSERT_TRUE(ini.WriteString("一", "Added", "a"));     // new key after the last key
    // A new section is appended after a blank separator, and the line break in the value becomes a
    // space.
    ASSERT_TRUE(ini.WriteString("Three", "k", "v\nw"));   // new section; a line break cannot split it
    EXPECT_EQ(dir.Read("c.ini"),
              "\xEF\xBB\xBF; comment\r\n"
              "[一]\r\n"
              "Name=新 值\r\n"
              "Other=1\r\n"
              "Added=a\r\n"
              "\r\n"
              "[Two]\r\n"
              "x=1\r\n"
              "\r\n"
              "[Three]\r\n"
              "k=v w\r\n");
    EXPECT_EQ(ini.ReadString("一", "name"), "新 值");
    // A section with ']' or a key with '=' could not be read back, so these writes are refused.
    EXPECT_FALSE(ini.WriteString("Bad]", "k", "v"));
    EXPECT_FALSE(ini.WriteString("S", "a=b", "v"));
}

TEST(IniFile, WritesThroughTwoObjectsOnOneFileBothSurvive) {
    TempDir dir;
    std::string path = dir.Write("d.ini", "[Set]\nSkinIndex=0\n");
    TIniFile a(path), b(path);
    // b's later write to another section must not undo a's change, as the fresh object c shows.
    ASSERT_TRUE(a.WriteInteger("Set", "SkinIndex", 1));
    ASSERT_TRUE(b.WriteBool("HallLoginSet", "SavePwd", true));
    TIniFile c(path);
    EXPECT_EQ(c.ReadInteger("Set", "SkinIndex"), 1);
    EXPECT_TRUE(c.ReadBool("HallLoginSet", "SavePwd"));
}

TEST(IniFile, DeletesKeysAndWholeSections) {
    TempDir dir;
    std::string path = dir.Write("e.ini",
                                 "[LoginID]\n0=100\n1=200\n2=300\n"
                                 "[Keep]\nk=v\n"
                                 "[loginid]\n9=stray\n");
    TIniFile ini(path);
    // The section is matched regardless of letter case; only the first "[LoginID]" loses key 1.
    ASSERT_TRUE(ini.DeleteKey("loginid", "1"));
    EXPECT_EQ(ini.ReadSection("LoginID"), (std::vector<std::string>{"0", "2"}));
    // Deleting an absent key still reports success.
    ASSERT_TRUE(ini.DeleteKey("LoginID", "absent"));
    // Every section matching regardless of case goes, including the stray "[loginid]" at the end.
    ASSERT_TRUE(ini.EraseSection("LOGINID"));
    EXPECT_EQ(dir.Read("e.ini"), "[Keep]\nk=v\n");
    EXPECT_FALSE(ini.SectionExists("LoginID"));
    EXPECT_TRUE(ini.ValueExists("keep", "K"));
}

// A profile in memory is read and changed by the rules of a file: after
// the same writes its text is byte for byte what the file holds.
TEST(IniFile, ProfileInMemoryChangesAsTheFileDoes) {
    // Besides kSample: a BOM with CRLF, a comment and a quoted value with blanks, then empty text,
    // then keys before any section and a final header with no line break.
    const std::string contents[] = {
        kSample,
        "\xEF\xBB\xBF[A]\r\nk=1\r\n; note\r\n[B]\r\nx = \"q\"\r\n",
        "",
        "no section\nk=v\n[Only]",
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        TempDir dir;
        TIniFile file(dir.Write("p.ini", content));
        TIniFile memory = TIniFile::FromText(content);
        EXPECT_TRUE(memory.InMemory());
        EXPECT_EQ(memory.FileName(), "");
        EXPECT_EQ(memory.Text(), content);
        EXPECT_EQ(memory.ReadSections(), file.ReadSections());
        for (const std::string& s : file.ReadSections())
            EXPECT_EQ(memory.ReadSectionValues(s), file.ReadSectionValues(s));

        // Some writes target sections a content lacks ("A", "Set", "B"). Both objects must still
        // succeed and reach the same text.
        for (TIniFile* ini : {&file, &memory}) {
            ASSERT_TRUE(ini->WriteString("ServerHall", "PortHall", "1"));
            ASSERT_TRUE(ini->WriteInteger("B", "y", -4));
            ASSERT_TRUE(ini->WriteBool("New", "on", true));
            ASSERT_TRUE(ini->DeleteKey("A", "k"));
            ASSERT_TRUE(ini->EraseSection("Set"));
        }
        EXPECT_EQ(memory.Text(), dir.Read("p.ini"));
        EXPECT_EQ(memory.ReadInteger("b", "Y"), -4);
        EXPECT_TRUE(memory.ReadBool("New", "on"));
        EXPECT_FALSE(memory.SectionExists("Set"));
        // After Reload the in-memory profile still holds its written text: PortHall reads "1".
        memory.Reload();
        EXPECT_EQ(memory.ReadString("ServerHall", "PortHall"), "1");
    }
}
