// The bot's script language: what each line becomes, and the mistakes that
// are refused with the line they are on.
#include <gtest/gtest.h>

#include "BotScript.h"

namespace kel {
namespace {

// The script mixes in a comment line, a blank line, a CRLF ending and indented or padded lines;
// none of these changes the commands, which only the remaining lines produce.
TEST(BotScript, LinesBecomeCommands) {
    std::string error;
    auto s = ParseBotScript("# greeter\n"
                            "login\n"
                            "enter 2001 1234\r\n"
                            "  say  hello  there \n"
                            "to 10001 hi you\n"
                            "whisper 10001 psst\n"
                            "\n"
                            "repeat 3\n"
                            "  dice\n"
                            "  mic 2\n"
                            "  unmic\n"
                            "end\n"
                            "gift 10001 101 5\n"
                            "wait 250\n"
                            "expect bye\n"
                            "expect 再见 900\n"
                            "greet 欢迎 {nick}\n"
                            "leave\n"
                            "quit\n",
                            error);
    ASSERT_TRUE(s) << error;
    const auto& c = *s;
    // Nineteen source lines give 17 commands, because the comment and the blank line produce none.
    ASSERT_EQ(c.size(), 17u);
    EXPECT_EQ(c[0].What, TBotCommand::Login);
    EXPECT_EQ(c[1].What, TBotCommand::Enter);
    EXPECT_EQ(c[1].A, 2001);
    EXPECT_EQ(c[1].Text, "1234");
    EXPECT_EQ(c[2].Text, "hello  there "); // the text keeps its inner and trailing blanks
    EXPECT_EQ(c[3].What, TBotCommand::To);
    EXPECT_EQ(c[3].A, 10001);
    EXPECT_EQ(c[3].Text, "hi you");
    EXPECT_EQ(c[4].What, TBotCommand::Whisper);
    EXPECT_EQ(c[5].What, TBotCommand::Repeat);
    EXPECT_EQ(c[5].A, 3);
    // Match links a repeat and its end in both directions: the repeat at index 5 holds 9, and the
    // end at index 9 holds 5.
    EXPECT_EQ(c[5].Match, 9u); // its end
    EXPECT_EQ(c[9].Match, 5u);
    EXPECT_EQ(c[7].A, 2);      // mic state
    EXPECT_EQ(c[10].A, 10001);
    EXPECT_EQ(c[10].B, 101);
    EXPECT_EQ(c[10].C, 5);
    EXPECT_EQ(c[11].A, 250);
    // An expect without a number takes the runner's kExpectMs in A; with one, as in "expect 再见
    // 900", A is that number.
    EXPECT_EQ(c[12].A, static_cast<int32_t>(TBotScriptRunner::kExpectMs));
    EXPECT_EQ(c[13].Text, "再见");
    EXPECT_EQ(c[13].A, 900);
    EXPECT_EQ(c[14].Text, "欢迎 {nick}");
    EXPECT_EQ(c[14].Line, 17);
}

TEST(BotScript, MistakesNameTheirLine) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"login\nshout hi\n", "line 2: unknown command \"shout\""},
        {"enter\n", "line 1: enter needs a room number"},
        {"enter 0\n", "line 1: enter needs a room number"},
        {"enter 12x\n", "line 1: enter needs a room number"},
        {"say\n", "line 1: say needs a text"},
        {"whisper 10001\n", "line 1: whisper needs a text"},
        {"whisper x hi\n", "line 1: whisper needs a user number"},
        {"mic 7\n", "line 1: mic state is 1 to 6"},
        {"gift 10001 101\n", "line 1: gift needs a user, a gift and a count"},
        {"gift 10001 101 0\n", "line 1: gift needs a user, a gift and a count"},
        {"wait -5\n", "line 1: wait needs milliseconds"},
        {"expect\n", "line 1: expect needs a text"},
        {"\n\nend\n", "line 3: end without repeat"},
        {"repeat 2\nsay a\nrepeat 1\nend\n", "line 1: repeat without end"},
        {"repeat many\nend\n", "line 1: repeat needs a count"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Each case must both fail and give exactly the expected "line N:" message; the script is
        // printed to name the failing case.
        EXPECT_FALSE(ParseBotScript(c.script, error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

} // namespace
} // namespace kel
