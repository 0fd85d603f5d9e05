/*
 * Serves the community's HTML pages and two plain-text answers over a GuardedHttpServer that Start
 * builds from limits_, binds, and runs on thread_; Stop ends that server and joins the thread.
 * Each route handler reads its query or form fields, turns numbers into values with ToInt, and
 * calls one of the page or action methods, which read accounts and rooms from db_ and online
 * counts from community_. Pay and RestartNotice check a user number and password against the
 * stored digest before acting, then call their hook from the web thread and write a log line.
 * Names and descriptions from storage go through HtmlEscape before they enter a page.
 */
#include "http/HttpService.h"

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <httplib.h>

#include "core/TextChecks.h"
#include "foundation/Md5.h"

namespace kel::server {

namespace {

const char kHtmlType[] = "text/html; charset=utf-8";

// Wraps a body in a full HTML document; only the title is escaped here, so each caller escapes
// what it puts into the body.
std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title></head>\n<body>\n" + body + "</body></html>\n";
}

// Parses the whole text as a decimal int32 and gives 0 for anything else.
int32_t ToInt(const std::string& text) {
    try {
        size_t used = 0;
        long v = std::stol(text, &used);
        // used must cover the whole text: "12a" stops after 2 of its 3 characters and gives 0, as
        // does any value outside the int32 range where long is wider.
        if (used != text.size() || v < INT32_MIN || v > INT32_MAX) return 0;
        return static_cast<int32_t>(v);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

// Replaces the five characters that can open markup or end a quoted attribute of either quote
// style with entities; every other byte, UTF-8 included, is copied unchanged.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

HttpService::HttpService(Storage& db, Community& community, const ServerConfig& cfg, ServerLog& log)
    : db_(db), community_(community), cfg_(cfg), log_(log) {}

// The web thread calls back into this object, so it is stopped and joined before the members go.
HttpService::~HttpService() { Stop(); }

bool HttpService::Start(const std::string& host, uint16_t port) {
    // A new server on each Start, built with the limits set so far; a SetLimits call after this
    // does not reach it.
    server_ = std::make_unique<GuardedHttpServer>(limits_);
    auto& s = *server_;
    // Every form here is a few short fields. The library bounds form-encoded
    // bodies itself, but would read a body of any other type, of any length,
    // into memory before a handler sees it.
    s.set_payload_max_length(kMaxRequestBody);
    // The root and /hall.htm both show the hall; a missing or unreadable UserID gives 0 and so the
    // guest page.
    auto hall = [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(HallPage(ToInt(req.get_param_value("UserID")), req.get_param_value("password")), kHtmlType);
    };
    s.Get("/", hall);
    s.Get("/hall.htm", hall);
    // Answers 400 with an empty body when ip is not a dotted IPv4 address.
    s.Get("/getip", [this](const httplib::Request& req, httplib::Response& res) {
        auto where = Location(req.get_param_value("ip"));
        if (!where) res.status = 400;
        res.set_content(where.value_or(""), "text/plain; charset=utf-8");
    });
    // The client sends its look-up as a form post as well.
    s.Post("/getip", [this](const httplib::Request& req, httplib::Response& res) {
        auto where = Location(req.get_param_value("ip"));
        if (!where) res.status = 400;
        res.set_content(where.value_or(""), "text/plain; charset=utf-8");
    });
    s.Get("/kelvo_web_/index.htm", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(RoomPage(ToInt(req.get_param_value("RoomID"))), kHtmlType);
    });
    // The GET page takes its room number from the RooomID parameter and shows no notice.
    s.Get("/pay", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(PayPage(ToInt(req.get_param_value("RooomID")), ""), kHtmlType);
    });
    // The form posts back here; the answer repeats the form with Pay's notice and no room.
    s.Post("/pay", [this](const httplib::Request& req, httplib::Response& res) {
        std::string notice =
            Pay(req.get_param_value("UserID"), req.get_param_value("password"), req.get_param_value("amount"));
        res.set_content(PayPage(0, notice), kHtmlType);
    });
    // The operator's command: curl -d UserID=..&password=..&RoomID=..&reason=.. <web>/admin/restart
    s.Post("/admin/restart", [this](const httplib::Request& req, httplib::Response& res) {
        std::string text = RestartNotice(req.get_param_value("UserID"), req.get_param_value("password"),
                                         req.get_param_value("RoomID"), req.get_param_value("reason"));
        res.set_content(text + "\n", "text/plain; charset=utf-8");
    });
    // With port 0 the library picks a free port and returns it or -1; with a given port a failed
    // bind is mapped to -1, so bound <= 0 means failure either way.
    int bound = port == 0 ? s.bind_to_any_port(host) : (s.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        // Nothing is listening yet, so the server is dropped without a stop; Port() keeps its
        // previous value.
        server_.reset();
        return false;
    }
    port_ = static_cast<uint16_t>(bound);
    // listen_after_bind blocks on this thread until stop() takes effect.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The library's stop() reaches only a server that has begun listening;
    // a Stop() right after Start() would otherwise leave the thread in
    // accept for good. Its loop starts at once, so this wait is short.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Returns true once bound, whether or not the wait above saw the server running within its
    // roughly five seconds.
    return true;
}

void HttpService::Stop() {
    // The library's stop() closes the listening socket and then waits for
    // the workers; connections still being read are ended so that a slow
    // one cannot hold a restart.
    if (server_) {
        server_->stop();
        server_->CloseConnections();
    }
    // The server is destroyed only after the join, because the listening thread still uses it
    // until then.
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

// The greeting with the balance appears only when the digest, after NormalDigest, equals the
// stored one; a nonzero user_id with a wrong digest gets no greeting, and user_id 0 gets the guest
// line.
std::string HttpService::HallPage(int32_t user_id, const std::string& digest) {
    std::string body = "<h2>房间大厅</h2>\n";
    if (user_id != 0) {
        auto user = db_.FindUser(user_id);
        if (user && NormalDigest(digest) == user->Digest)
            body += "<p>欢迎您，" + HtmlEscape(user->NickName) + "（" + std::to_string(user->Id) +
                    "）。账户余额：" + std::to_string(user->Coins) + "</p>\n";
    } else {
        body += "<p>欢迎您，游客。游客只能进入人气房间。</p>\n";
    }
    auto counts = community_.RoomCounts();
    // Rooms come in the order Rooms() gives; a new table opens each time ServerGroup differs from
    // the previous room's, so a group's rooms share one table only when they come together. group
    // 0 means no table is open yet.
    int group = 0;
    for (const auto& room : db_.Rooms()) {
        const TRoomInfo& r = room.Info;
        if (r.ServerGroup != group) {
            if (group) body += "</table>\n";
            group = r.ServerGroup;
            body += "<h3>第" + std::to_string(group) + "组房间</h3>\n<table border=\"1\" cellpadding=\"4\">\n"
                    "<tr><th>房间号</th><th>房间名称</th><th>在线人数</th><th>说明</th></tr>\n";
        }
        std::string name = HtmlEscape(r.RoomName);
        std::string notes = HtmlEscape(r.Description);
        if (r.NeedPassword) notes += "（需要密码）";
        if (room.Popular) notes += "（人气房间）";
        // A closed room shows its name without a link; an open one links to kelroomid:<id>,0.
        std::string link = room.Closed ? name + "（维护中）"
                                       : "<a href=\"kelroomid:" + std::to_string(r.RoomID) + ",0\">" + name + "</a>";
        // A room with no entry in the counts shows 0 online.
        auto it = counts.find(r.RoomID);
        body += "<tr><td>" + std::to_string(r.RoomID) + "</td><td>" + link + "</td><td>" +
                std::to_string(it == counts.end() ? 0 : it->second) + "</td><td>" + notes + "</td></tr>\n";
    }
    // Closes the table of the last group, if any was opened.
    if (group) body += "</table>\n";
    // WebBase is escaped because it lands inside an attribute value.
    body += "<p><a href=\"" + HtmlEscape(cfg_.WebBase()) + "/pay\">帐户充值</a></p>\n";
    return Page("房间大厅", body);
}

std::string HttpService::RoomPage(int32_t room_id) {
    auto room = db_.FindRoom(room_id);
    if (!room) return Page("房间不存在", "<p>房间不存在</p>\n");
    const TRoomInfo& r = room->Info;
    std::string body = "<h2>" + HtmlEscape(r.RoomName) + "（" + std::to_string(r.RoomID) + "）</h2>\n";
    body += "<p>" + HtmlEscape(r.Description) + "</p>\n";
    body += "<p>在线人数：" + std::to_string(community_.RoomCount(r.RoomID)) + "</p>\n";
    // PortRoom is read only for groups 1 to 3, at index group - 1: group 2 shows PortRoom[1], and
    // any other group shows no port.
    if (r.ServerGroup >= 1 && r.ServerGroup <= 3)
        body += "<p>房间服务器端口：" + std::to_string(cfg_.PortRoom[r.ServerGroup - 1]) + "</p>\n";
    if (!room->Closed)
        body += "<p><a href=\"kelroomid:" + std::to_string(r.RoomID) + ",0\">进入房间</a></p>\n";
    return Page(r.RoomName, body);
}

// room_id > 0 adds the class notice for that room when it exists; 0 or a missing room shows only
// the form.
std::string HttpService::PayPage(int32_t room_id, const std::string& notice) {
    std::string body = "<h2>帐户充值</h2>\n";
    if (!notice.empty()) body += "<p><b>" + HtmlEscape(notice) + "</b></p>\n";
    if (room_id > 0) {
        auto room = db_.FindRoom(room_id);
        if (room)
            body += "<p>进入房间「" + HtmlEscape(room->Info.RoomName) + "」需要用户等级 " +
                    std::to_string(room->Info.MinUserClass) + " 以上，请联系站长升级VIP。</p>\n";
    }
    // The field names are the ones POST /pay reads.
    body +=
        "<form method=\"post\" action=\"/pay\">\n"
        "<p>号码：<input name=\"UserID\"></p>\n"
        "<p>密码：<input name=\"password\" type=\"password\"></p>\n"
        "<p>金额：<input name=\"amount\" value=\"100\">（1 到 " +
        std::to_string(kMaxPayment) +
        "）</p>\n"
        "<p><input type=\"submit\" value=\"充值\"></p>\n</form>\n";
    return Page("帐户充值", body);
}

// Credentials are checked before the amount, so a wrong password is reported even when the amount
// is also bad; a user text that gives 0 or a negative number never reaches FindUser.
std::string HttpService::Pay(const std::string& user_text, const std::string& password, const std::string& amount_text) {
    int32_t id = ToInt(user_text);
    int32_t amount = ToInt(amount_text);
    auto user = id > 0 ? db_.FindUser(id) : std::nullopt;
    if (!user || Md5Hex(password) != user->Digest) return "号码或密码错误";
    // Only 1 to kMaxPayment: "0", "-5" or "100001" give the invalid-amount notice, as does any
    // text ToInt turns into 0.
    if (amount < 1 || amount > kMaxPayment) return "金额无效";
    // AddCoins gives the new balance, or nothing when storage refuses the change; on refusal
    // neither the hook nor the log runs.
    auto balance = db_.AddCoins(id, amount);
    if (!balance) return "充值失败";
    // Runs on this web thread; the receiver passes it on to its own loop.
    if (OnBalanceChanged) OnBalanceChanged(id, *balance);
    log_.Line("web: user " + std::to_string(id) + " paid " + std::to_string(amount) + ", balance " +
              std::to_string(*balance));
    return "充值成功，当前余额：" + std::to_string(*balance);
}

// A non-staff account gets the same notice as a wrong password. Room 0 means every room and skips
// the look-up, and text ToInt cannot read also becomes 0; a negative number, or a positive one
// with no such room, is refused.
std::string HttpService::RestartNotice(const std::string& user_text, const std::string& password,
                                       const std::string& room_text, const std::string& reason) {
    const int32_t id = ToInt(user_text);
    auto user = id > 0 ? db_.FindUser(id) : std::nullopt;
    if (!user || Md5Hex(password) != user->Digest || user->Type != kStaff) return "号码或密码错误";
    const int32_t room = ToInt(room_text);
    if (room < 0 || (room > 0 && !db_.FindRoom(room))) return "房间不存在";
    // The limit counts bytes, so a reason in a multi-byte encoding holds fewer than 200
    // characters.
    if (reason.size() > 200) return "原因太长";
    if (OnRestartNotice) OnRestartNotice(room, reason);
    log_.Line("web: restart notice by " + std::to_string(id) + " for room " + std::to_string(room));
    return "已通知房间重启";
}

std::optional<std::string> HttpService::Location(const std::string& dotted) {
    in_addr a{};
    if (inet_pton(AF_INET, dotted.c_str(), &a) != 1) return std::nullopt;
    std::string where = db_.IpLocation(ntohl(a.s_addr));
    return where.empty() ? std::string("未知地区") : where;
}

} // namespace kel::server
