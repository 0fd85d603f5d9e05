// The server's config file: values are taken as written, and a value that
// cannot be used falls back to its default and is named for the log.
#include <gtest/gtest.h>

#include <fstream>

#include "ServiceFixture.h"
#include "core/ServerConfig.h"

namespace kel::server::test {
namespace {

TEST(ServerConfigTest, UnusableValuesAreNamedAndGiveTheDefault) {
    TempDir dir;
    const std::string file = dir.File("kelserver.ini");
    std::ofstream(file) << "[Server]\n"
                           "PortHall=24000\n"
                           "PortRoom1=2001x\n"
                           "PortRoom2=70000\n"
                           "PortHttp= 0 \n"
                           "SessionTimeoutMs=-5\n"
                           "ChatLinesPerSecond=\n"
                           "RequestsPerSecond=0\n";
    const ServerConfig def;
    const ServerConfig c = LoadServerConfig(file, dir.File(""));
    EXPECT_EQ(c.PortHall, 24000);
    EXPECT_EQ(c.PortRoom[0], def.PortRoom[0]);
    EXPECT_EQ(c.PortRoom[1], def.PortRoom[1]);
    EXPECT_EQ(c.PortRoom[2], def.PortRoom[2]);  // absent: no problem
    EXPECT_EQ(c.PortHttp, 0);                    // spaces around a number are fine
    EXPECT_EQ(c.SessionTimeoutMs, def.SessionTimeoutMs);
    EXPECT_EQ(c.ChatLinesPerSecond, def.ChatLinesPerSecond);
    EXPECT_EQ(c.RequestsPerSecond, 0);
    ASSERT_EQ(c.Problems.size(), 4u);
    EXPECT_EQ(c.Problems[0], "PortRoom1=2001x is not a whole number from 0 to 65535; 20011 is used");
    EXPECT_NE(c.Problems[1].find("PortRoom2=70000"), std::string::npos);
    EXPECT_NE(c.Problems[2].find("SessionTimeoutMs=-5"), std::string::npos);
    EXPECT_NE(c.Problems[3].find("ChatLinesPerSecond="), std::string::npos);

    // A missing file is the defaults, without a word.
    const ServerConfig none = LoadServerConfig(dir.File("none.ini"), dir.File(""));
    EXPECT_EQ(none.PortHall, def.PortHall);
    EXPECT_TRUE(none.Problems.empty());
}

} // namespace
} // namespace kel::server::test
