// room-bench: a real room window under the two bursts a busy room brings,
// on the offscreen platform, with the installation data beside the program:
//
//   list   entering a room of 500: the entry answer and the user lists as
//          the room server sends them (40 records to a message, entry
//          notices on), until all 500 rows are in the user list and the
//          window has been drawn (goal < 200 ms)
//   lines  1000 public chat lines as the server relays them, until the last
//          one is on the public screen and the window has been drawn
//          (goal < 1 s)
//
// The messages are enciphered beforehand and handed to the window's endpoint
// from a thread of their own, as the receive thread does; the window's
// inbound queue, pump and screens do the rest on the Qt event loop. Each
// figure comes with its floor measured in the same run: the same work done
// directly (the records added straight to a directory with the four lists,
// the lines appended straight to a public screen), and the ratio to it.
//
//   room-bench [--repeat N]
#include <QApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/ChatCFG.h"
#include "config/Emotion.h"
#include "config/Gift.h"
#include "config/LanguageRes.h"
#include "config/OwnUser.h"
#include "config/SetSkin.h"
#include "config/TypeCFG.h"
#include "features/chat/ChatArea.h"
#include "features/chat/KelChatMng.h"
#include "features/chat/KelRoomChatEdit.h"
#include "protocol/ChatMessages.h"
#include "protocol/Encrypt.h"
#include "protocol/Envelope.h"
#include "protocol/LayoutSupport.h"
#include "protocol/RoomMessages.h"
#include "room/ChatMulti.h"
#include "room/RoomEndpoint.h"
#include "room/RoomUserLists.h"
#include "room/UserListView.h"
#include "room/UserManage.h"
#include "shell/QtLoop.h"
#include "shell/SkinApply.h"

using namespace kel;

namespace {

constexpr uint32_t kServerIp = 0x0100007F; // 127.0.0.1
constexpr int32_t kMe = 100001;
constexpr int kUsers = 500;
constexpr int kLines = 1000;
constexpr size_t kUsersPerList = 40; // as the room server packs them

const char* const kLevels[] = {"游客", "注册用户", "注册用户", "VIP会员", "金卡会员", "钻石会员", "管理员", "注册用户"};

// The server's side of the window's endpoint: what the window sends is
// dropped, what the bench delivers goes to the window's receive path.
class BenchEndpoint : public IRoomEndpoint {
public:
    void SetActive(bool on) override { active_ = on; }
    bool Active() const override { return active_; }
    void SendReliable(uint32_t, uint16_t, const uint8_t*, int32_t) override {}
    int32_t PendingCount() const override { return 0; }

private:
    bool active_ = false;
};

using Sealed = std::vector<std::vector<uint8_t>>;

template <class T>
std::vector<uint8_t> Seal(const T& m) {
    const auto plain = Encode(m);
    return SealMessage(*GlobalEncrypt, plain.data(), plain.size());
}

TUserInfoUserMng Record(int i) {
    TUserInfoUserMng u;
    u.UserID = i == 0 ? kMe : 200000 + i * 7;
    u.NickName = i == 0 ? "我自己" : "听众" + std::to_string(i);
    u.LevelName = kLevels[i % 8];
    u.TitleText = u.LevelName;
    u.SortRank = static_cast<uint8_t>(i % 8);
    u.UserType = 2;
    u.HeadIndex = static_cast<int16_t>(i % 16);
    u.NickColor = i % 3 == 0 ? 0x0000CC : 0x000000;
    u.ManagerLevel = i % 8 == 6 ? 1 : 0;
    u.MicTimeLimit = -1;
    return u;
}

// Entering a room of kUsers (the own user among them): the entry answer,
// then the lists in the order of arrival.
Sealed EntryBurst() {
    Sealed out;
    out.push_back(Seal(EnterRoomAnswer{}));
    for (int i = 0; i < kUsers; i += static_cast<int>(kUsersPerList)) {
        UserListMessage list;
        list.Code = UserListMessage::kCodeWithNotices;
        for (int k = i; k < kUsers && k < i + static_cast<int>(kUsersPerList); ++k) list.Users.push_back(Record(k));
        out.push_back(Seal(list));
    }
    return out;
}

std::string LineText(int n, const TEmotion* emotions) {
    std::string text = "大家好，这是第" + std::to_string(n) + "句话";
    // Every tenth line carries an emoticon, as chat does.
    if (n % 10 == 0 && emotions && !emotions->Groups().empty() && !emotions->Groups()[0].faces.empty())
        text += "\\e" + emotions->Groups()[0].faces[static_cast<size_t>(n / 10) % emotions->Groups()[0].faces.size()].id;
    return text;
}

ChatBroadcast Line(int n, const TEmotion* emotions) {
    const TUserInfoUserMng from = Record(1 + n % (kUsers - 1));
    ChatBroadcast m;
    m.FromUserID = from.UserID;
    m.FromNick = from.NickName;
    m.FromLevel = from.LevelName;
    m.TimeText = "20:15:07";
    m.Show3D = true;
    m.FontName = "WenQuanYi Micro Hei";
    m.FontSize = 10;
    m.FontColor = 0x2040C0;
    m.Text = LineText(n, emotions);
    return m;
}

Sealed ChatBurst(const TEmotion* emotions) {
    Sealed out;
    for (int n = 1; n <= kLines; ++n) out.push_back(Seal(Line(n, emotions)));
    return out;
}

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Processor time of the calling (GUI) thread, in ms: what the window spent,
// whatever else the machine runs.
double ThreadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs the event loop until `done`, then lets the window draw what is
// pending; the milliseconds since `t` started, or -1 after `limit_ms`.
template <class Done>
double RunUntil(const QElapsedTimer& t, Done done, double limit_ms) {
    // Sleeps between events as the program's own loop does; the pump's
    // timer keeps waking it while there is work.
    QTimer guard;
    guard.start(50);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (Ms(t) > limit_ms) return -1;
    }
    QCoreApplication::processEvents();
    return Ms(t);
}

// Hands the blocks to the endpoint's receive path from a thread of its own.
std::thread Deliver(IRoomEndpoint& ep, const Sealed& blocks, uint16_t port) {
    return std::thread([&ep, &blocks, port] {
        for (const auto& b : blocks) ep.OnRecv(kServerIp, port, b.data(), static_cast<int32_t>(b.size()));
    });
}

struct App {
    std::unique_ptr<TkelChatCFG> cfg;
    std::unique_ptr<TkelTypeCFG> levels;
    std::unique_ptr<TGift> gifts;
    std::unique_ptr<TEmotion> emotions;
    std::unique_ptr<TLanguageRes> language;
    std::unique_ptr<TSetSkin> skins;
    TOwnUser own;
};

TfrmChatMulti* OpenRoom(QtLoop& loop, App& app, BenchEndpoint*& endpoint) {
    auto ep = std::make_unique<BenchEndpoint>();
    endpoint = ep.get();
    TRoomContext shared;
    shared.Cipher = GlobalEncrypt;
    shared.Levels = app.levels.get();
    shared.Gifts = app.gifts.get();
    shared.Phrases = app.language.get();
    shared.Emotions = app.emotions.get();
    auto* w = new TfrmChatMulti(loop, *app.cfg, app.own, app.skins.get(), shared, nullptr, std::move(ep));
    TRoomInfo room;
    room.RoomID = 1001;
    room.RoomName = "欢乐大厅";
    room.ServerGroup = 1;
    room.Description = "欢迎来到欢乐大厅，文明聊天，快乐唱歌！";
    w->InitRoom(kMe, "我自己", 2, 0, 0, 0x3F, room, kServerIp, 777, 0);
    w->show();
    QCoreApplication::processEvents();
    return w;
}

struct Figures {
    double list_ms = -1, list_floor_ms = -1, lines_ms = -1, lines_floor_ms = -1;
    double list_cpu_ms = 0, lines_cpu_ms = 0;
};

// The floor of the list: the same records straight into a directory with
// the four lists, no window, no messages.
double ListFloor() {
    QElapsedTimer t;
    t.start();
    TUserManage directory;
    TRoomUserLists lists(directory);
    for (int i = 0; i < kUsers; ++i) directory.AddUser(Record(i));
    const double ms = Ms(t);
    if (lists.lv_User().RowCount() != kUsers) std::fprintf(stderr, "room-bench: the floor's list is short\n");
    return ms;
}

// The floor of the lines: the same lines straight onto the public screen of
// a window that has entered, without the queue and the pump.
double LinesFloor(TfrmChatMulti& w, const TEmotion* emotions) {
    TChatArea& area = w.kelChatMng->Area();
    QElapsedTimer t;
    t.start();
    for (int n = 1; n <= kLines; ++n) {
        const ChatLineValues v = area.LineOf(Line(n, emotions));
        area.PublicScreen().ChatLine(v);
    }
    QCoreApplication::processEvents();
    return Ms(t);
}

bool LastLineShown(QTextBrowser* screen, const std::string& marker) {
    return screen->document()->lastBlock().text().contains(QString::fromStdString(marker));
}

Figures RunOnce(QtLoop& loop, App& app) {
    Figures f;
    BenchEndpoint* ep = nullptr;
    TfrmChatMulti* w = OpenRoom(loop, app, ep);
    const uint16_t port = app.cfg->PortRoom1;

    const Sealed entry = EntryBurst();
    const Sealed chat = ChatBurst(app.emotions.get());

    QElapsedTimer t;
    double cpu = ThreadMs();
    t.start();
    std::thread feeder = Deliver(*ep, entry, port);
    f.list_ms = RunUntil(t, [w] { return w->lv_User->List().RowCount() >= kUsers; }, 20000);
    f.list_cpu_ms = ThreadMs() - cpu;
    feeder.join();
    f.list_floor_ms = ListFloor();

    const std::string marker = "第" + std::to_string(kLines) + "句话";
    cpu = ThreadMs();
    t.restart();
    feeder = Deliver(*ep, chat, port);
    f.lines_ms = RunUntil(t, [w, &marker] { return LastLineShown(w->pubScreen, marker); }, 60000);
    f.lines_cpu_ms = ThreadMs() - cpu;
    feeder.join();
    f.lines_floor_ms = LinesFloor(*w, app.emotions.get());

    delete w;
    QCoreApplication::processEvents();
    return f;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Print(const char* what, double ms, double cpu_ms, double floor_ms, double goal_ms) {
    if (ms < 0) {
        std::printf("  %-6s not all shown in time\n", what);
        return;
    }
    std::printf("  %-6s %7.1f ms (GUI thread busy %6.1f ms; floor %6.1f ms, ratio %6.2f)  goal < %.0f ms: %s\n",
                what, ms, cpu_ms, floor_ms, floor_ms > 0 ? ms / floor_ms : 0.0, goal_ms,
                ms < goal_ms ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: room-bench [--repeat N]\n");
            return 2;
        }
    }
    // A window without a screen, on synthetic devices, unless told otherwise.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KEL_AUDIO_IN", "tone:440", 0);
    setenv("KEL_AUDIO_OUT", "null", 0);
    setenv("KEL_MIXER", "memory", 0);
    setenv("KEL_CAMERA", "pattern", 0);
    QApplication qapp(argc, argv);

    App app;
    const std::string folder = QCoreApplication::applicationDirPath().toStdString() + "/";
    CreateGlobalEncrypt();
    app.cfg = std::make_unique<TkelChatCFG>(folder);
    app.levels = std::make_unique<TkelTypeCFG>(folder + "UserLevel.ini");
    app.gifts = std::make_unique<TGift>(folder + "Gift.dat");
    app.emotions = std::make_unique<TEmotion>(folder + "Picture/Face/");
    app.language = std::make_unique<TLanguageRes>();
    app.language->Load(folder);
    app.skins = std::make_unique<TSetSkin>(folder);
    if (app.skins->SkinCount() > 0) ApplySkinToApplication(app.skins->gSkinData(), app.skins->gSkinIndex());
    app.own.UserID = kMe;
    app.own.NickName = "我自己";
    QtLoop loop;

    std::printf("room-bench: %d users entering, %d chat lines, %d run(s)\n", kUsers, kLines, repeat);
    std::vector<double> list, list_floor, lines, lines_floor, list_cpu, lines_cpu;
    for (int r = 0; r < repeat; ++r) {
        const Figures f = RunOnce(loop, app);
        std::printf("run %d\n", r + 1);
        Print("list", f.list_ms, f.list_cpu_ms, f.list_floor_ms, 200);
        Print("lines", f.lines_ms, f.lines_cpu_ms, f.lines_floor_ms, 1000);
        list_cpu.push_back(f.list_cpu_ms);
        lines_cpu.push_back(f.lines_cpu_ms);
        list.push_back(f.list_ms);
        list_floor.push_back(f.list_floor_ms);
        lines.push_back(f.lines_ms);
        lines_floor.push_back(f.lines_floor_ms);
    }
    if (repeat > 1) {
        std::printf("median of %d runs\n", repeat);
        Print("list", Median(list), Median(list_cpu), Median(list_floor), 200);
        Print("lines", Median(lines), Median(lines_cpu), Median(lines_floor), 1000);
    }
    FinishLingeringEndpoints(2000);
    const bool met = Median(list) >= 0 && Median(list) < 200 && Median(lines) >= 0 && Median(lines) < 1000;
    return met ? 0 : 1;
}
