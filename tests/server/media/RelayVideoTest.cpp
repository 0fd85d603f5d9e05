// Live video through the real relay over loopback: the own sender's video
// half takes the camera's pictures, encodes and packs them onto the video
// channel of its transport; a viewer's transport hands the packages from
// its receive thread to the video cache, whose pictures must be the
// pictures that went in, each a second after it was sent. Timers run on
// virtual time; the sockets and the codec are real.
#include <gtest/gtest.h>

#include <mutex>

#include "../../media/VideoFakes.h"
#include "RelayPeers.h"
#include "core/ServerLog.h"
#include "media/MediaComponents.h"
#include "media/MediaRelay.h"
#include "media/VideoCache.h"
#include "media/VideoSend.h"
#include "protocol/MediaPackets.h"

namespace kel::server::test {
namespace {

constexpr int32_t kSinger = 10002;

// The own sender's hand-over to its transport.
class VideoChannel : public IVideoPackageSink {
public:
    explicit VideoChannel(TkelSendUDP& udp) : udp_(udp) {}
    void SendVideoPackage(std::span<const uint8_t> p) override {
        if (udp_.SendData(kMediaChannelVideo, p.data(), static_cast<int32_t>(p.size()))) ++sent;
    }
    std::atomic<size_t> sent{0};

private:
    TkelSendUDP& udp_;
};

TEST(RelayWithVideo, TheViewerSeesThePicturesTheCameraTook)
{
    ManualLoop loop;
    ServerLog log;
    log.SetQuiet(true);
    DropLog drops(log);
    MediaTickets tickets;
    const int32_t singer_ticket = tickets.Issue(kLoopbackIp, 30000, kSinger);
    const int32_t viewer_ticket = tickets.Issue(kLoopbackIp, 30001, 10001);
    MediaRelay relay(loop, tickets, [](int32_t user) { return user == kSinger; }, drops);
    std::string error;
    ASSERT_TRUE(relay.Open(0, kLoopbackIp, true, &error)) << error;

    TkelSendUDP udp(loop);
    udp.Start(0, "0", singer_ticket, relay.BoundPort(), kLoopbackIp);
    ASSERT_TRUE(Until(loop, [&] { return udp.Client()->Registered(); }));
    VideoChannel channel(udp);
    kel::test::PushCamera* camera = nullptr;
    TkelVideoSend video(channel, [&](const std::string&) {
        auto c = std::make_unique<kel::test::PushCamera>();
        camera = c.get();
        return c;
    });
    video.SetVideoMode(vm176);
    video.SetCaptureFrameRate(8);
    video.SetCompressFrameRate(100);

    TVideoCache cache(loop);
    std::vector<TVideoPicture> shown;
    cache.OnFrame = [&](const TVideoPicture* p) {
        if (p) shown.push_back(*p);
    };
    cache.Start();
    std::atomic<size_t> arrived{0};
    TkelRecvUDP recv(loop);
    recv.OnAVPack = [&](TkelRecvUDP&, uint8_t ch, const uint8_t* pack, int32_t size) {
        if (ch != kMediaChannelVideo) return;
        cache.AddPackage(std::span<const uint8_t>(pack, static_cast<size_t>(size)));
        ++arrived;
    };
    recv.Start(kSinger, "singer", viewer_ticket, true, true, relay.BoundPort(), kLoopbackIp, false);
    ASSERT_TRUE(Until(loop, [&] { return relay.Subscriptions() == 1; }));

    video.Start(0, "0", 0, relay.BoundPort(), kLoopbackIp);
    ASSERT_TRUE(video.Capturing());
    constexpr uint32_t kPictures = 24;
    for (uint32_t i = 0; i < kPictures; ++i) {
        camera->Push(i);
        ASSERT_TRUE(Until(loop, [&] { return arrived.load() == channel.sent.load(); })) << "picture " << i;
        loop.AdvanceBy(125);
    }
    loop.AdvanceBy(1500);
    video.Stop();

    EXPECT_EQ(video.Counted().frames, kPictures);
    ASSERT_EQ(shown.size(), kPictures);
    for (uint32_t i = 0; i < kPictures; ++i) {
        // Pictures come out in the stream's layout: compare with the scene
        // the camera was shown.
        const auto want = kel::test::ScenePicture(176, 144, i);
        ASSERT_EQ(shown[i].bgr.size(), want.size());
        EXPECT_GT(kel::test::Psnr(shown[i].bgr.data(), want.data(), want.size()), 30.0) << "picture " << i;
    }

    recv.Stop();
    udp.Stop();
    relay.Close();
}

} // namespace
} // namespace kel::server::test
