// Media tickets: every ticket the hall hands out survives the trip as the
// client sends it (scrambled, cut to 20 characters), and a ticket names the
// user or guest whose stay was entered from the hall client that got it.
#include <gtest/gtest.h>

#include "core/Community.h"
#include "foundation/kelUtils.h"
#include "media/MediaTickets.h"
#include "protocol/MediaPackets.h"

namespace kel::server {
namespace {

TEST(MediaTickets, IssuedTicketsSurviveTheCutTextAndOthersDoNot)
{
    MediaTickets t;
    for (int i = 0; i < 500; ++i) {
        const int32_t ticket = t.Issue(0x0100007f, static_cast<uint16_t>(1000 + i), 0);
        ASSERT_GE(ticket, MediaTickets::kFirst);
        ASSERT_LE(ticket, MediaTickets::kLast);
        // Exactly what the client's registration carries.
        EXPECT_EQ(MediaTickets::FromText(MediaTicketText(ticket)), ticket);
    }
    // A ten-digit ticket would lose its last digit in the cut.
    EXPECT_EQ(MediaTickets::FromText(MediaTicketText(1234567890)), 123456789);
    struct Case { const char* name; std::string text; } bad[] = {
        {"eight digits", ScrambleText("12345678", 7)},
        {"not digits", ScrambleText("12345678x", 7)},
        {"below the range", ScrambleText("012345678", 7)},
        {"not hexadecimal", "ZZ0102030405060708"},
        {"odd length", "0A0"},
        {"empty", ""},
    };
    for (const auto& c : bad) EXPECT_FALSE(MediaTickets::FromText(c.text)) << c.name;
}

TEST(MediaTickets, OwnersFollowLoginEntryAndRelease)
{
    MediaTickets t;
    const int32_t member = t.Issue(0x0100007f, 5000, 10002);
    const int32_t guest = t.Issue(0x0100007f, 5001, 0);
    EXPECT_EQ(t.TicketOf(10002), member);
    EXPECT_TRUE(t.LiveAt(0x0100007f));
    EXPECT_FALSE(t.LiveAt(0x0200007f));

    // The guest's room number is bound by his entry from the hall client.
    const int32_t guest_no = Community::kGuestFirst + 5;
    t.Entered(0x0100007f, 5001, guest_no);
    EXPECT_EQ(t.TicketOf(guest_no), guest);
    // The number is reused by a stay entered from a client without a
    // ticket: the earlier guest's ticket no longer names it.
    t.Entered(0x0100007f, 6000, guest_no);
    EXPECT_EQ(t.TicketOf(guest_no), 0);

    t.Release(member);
    EXPECT_FALSE(t.Live(member));
    EXPECT_EQ(t.TicketOf(10002), 0);
    t.Release(guest);
    EXPECT_FALSE(t.LiveAt(0x0100007f));
}

} // namespace
} // namespace kel::server
