// The word filter runs the server's expression over every chat text that
// other users send, so it must mask whole characters and stay quick on any
// text, whatever expression the server hands out.
#include <gtest/gtest.h>

#include <string>

#include "features/chat/WordFilter.h"

namespace kel {
namespace {

TEST(WordFilter, MasksWholeCharacters) {
    struct Row {
        const char* name;
        const char* expression;
        std::string text;
        std::string masked;
    };
    const Row rows[] = {
        {"plain words", "bad|word", "a bad word", "a XXX XXXX"},
        {"any case", "bad", "BaD bAD", "XXX XXX"},
        {"Chinese word, one X per character", "坏蛋", "你是坏蛋吗", "你是XX吗"},
        {"class of Chinese characters", "[操草]你", "草你好", "XX好"},
        {"any character after a Chinese one", "测.", "测试abc", "XXabc"},
        {"a dot takes one character, not one byte", "a.b", "a试b", "XXX"},
        {"matches of nothing mask nothing", "x*", "abc", "abc"},
        {"no match", "zzz", "abc", "abc"},
    };
    for (const auto& r : rows) {
        TWordFilter f(r.expression);
        ASSERT_TRUE(f.Active()) << r.name;
        EXPECT_EQ(f.Apply(r.text), r.masked) << r.name;
    }
}

TEST(WordFilter, ExpressionsThatDoNotCompileFilterNothing) {
    for (const char* e : {"([unclosed", "a{2,1}", "(a)\\1", "(?=a)"}) {
        TWordFilter f(e);
        EXPECT_FALSE(f.Active()) << e;
        EXPECT_EQ(f.Apply("a bad word"), "a bad word") << e;
    }
    TWordFilter empty("");
    EXPECT_FALSE(empty.Active());
}

// Expressions that make a backtracking matcher try every split of the text,
// or recurse once per character: a hostile line must not freeze or crash
// every client in the room. Each of these ran for hours or overflowed the
// stack with a backtracking matcher.
TEST(WordFilter, PathologicalExpressionsStayLinear) {
    const std::string as(1000, 'a');
    {
        TWordFilter f("(a*)*b");
        EXPECT_EQ(f.Apply(as), as);
        EXPECT_EQ(f.Apply(as + "b"), std::string(1001, 'X'));
    }
    {
        TWordFilter f("(a+)+b");
        EXPECT_EQ(f.Apply(as + "c"), as + "c");
    }
    {
        const std::string long_text(200000, 'a');
        TWordFilter f("(a|b)*");
        EXPECT_EQ(f.Apply(long_text), std::string(long_text.size(), 'X'));
    }
}

TEST(WordFilter, BrokenUtf8IsLeftAsItIs) {
    TWordFilter f("bad");
    const std::string text = "\xff bad \xe6\xb5";
    EXPECT_EQ(f.Apply(text), "\xff XXX \xe6\xb5");
}

} // namespace
} // namespace kel
