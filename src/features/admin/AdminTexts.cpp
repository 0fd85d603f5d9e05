/*
 * Builds the text, screen and style of each administrative answer and broadcast, worded by the
 * reader's viewpoint: where the own user is the operator or subject the line goes to the private
 * screen, others' actions to the public one. The functions keep no state; Own picks the viewpoint
 * and Label formats each party. Unknown actions or codes give nullopt, so the caller shows
 * nothing.
 */
#include "features/admin/AdminTexts.h"

#include "protocol/AdminMessages.h"

namespace kel {

namespace {

TAdminLine Line(TScreen screen, int style, std::string text) { return {screen, style, std::move(text)}; }

// A party is the own user only with a nonzero number, so a system party of 0 never matches, even
// when me is 0.
bool Own(const TParty& p, int32_t me) { return p.ID != 0 && p.ID == me; }

} // namespace

// Example: "  12\t" gives a=2 and b=3, and substr(2, 2) is "12". A text of only blanks gives an
// empty string.
std::string TrimBlanks(std::string_view text) {
    const size_t a = text.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    const size_t b = text.find_last_not_of(" \t");
    return std::string(text.substr(a, b - a + 1));
}

std::string Label(const TParty& p) { return p.Nick + "(" + std::to_string(p.ID) + ")"; }

// The subject is tested before the operator, so when the own user is both, he reads the subject's
// wording.
std::optional<TAdminLine> ChatForbiddenLine(uint8_t action, const TParty& op, const TParty& s, int32_t me) {
    const TScreen pri = TScreen::Private, pub = TScreen::Public;
    if (action == 0) {
        if (Own(s, me)) return Line(pri, 1, "提示：你被 " + Label(op) + " 禁言30分钟");
        if (Own(op, me)) return Line(pri, 1, "提示：" + Label(s) + " 被 你 禁言30分钟!");
        return Line(pub, 1, "提示：" + Label(s) + " 被 " + Label(op) + " 禁言30分钟!");
    }
    // When chat is allowed again, an operator of 0 means the forbidding expired and the system
    // lifted it. Any other number names who lifted it.
    if (action == 1) {
        if (Own(s, me) && op.ID != 0) return Line(pri, 1, "提示：你被 " + Label(op) + " 解除禁言");
        if (Own(s, me)) return Line(pri, 1, "提示：你因为禁言时间过期而被系统解除禁言");
        if (Own(op, me)) return Line(pri, 1, "提示：" + Label(s) + " 被 你 解除禁言!");
        if (op.ID != 0) return Line(pub, 1, "提示：" + Label(s) + " 被 " + Label(op) + " 解除禁言!");
        return Line(pub, 1, "提示：" + Label(s) + " 因为禁言时间过期而被系统解除禁言!");
    }
    // Actions other than 0 and 1 show nothing.
    return std::nullopt;
}

std::string OwnRemovalText(const TParty& op) {
    // The special operator numbers are tested before the operator is taken as a person. This one
    // shows no box.
    if (op.ID == kRemovedReentered) return {};
    if (op.ID == kRemovedRoomClosed) return "由于房间关闭，你被系统请出房间！";
    if (op.ID == kRemovedBySystem) return "你被系统强制请出房间！";
    return "你被 " + Label(op) + " 踢出房间";
}

std::optional<TAdminLine> RemovalLine(uint8_t kind, const TParty& op, const TParty& s, int32_t me) {
    if (op.ID == kRemovedReentered) return std::nullopt;
    std::string text = Label(s) + " 被 ";
    // Only an operator number above kRemovedRoomClosed is named; lower ones are written as the
    // system. The kind's wording is then appended, and an unknown kind adds none.
    if (Own(op, me)) text += "你 ";
    else if (op.ID > kRemovedRoomClosed) text += Label(op) + " ";
    else text += "系统强制请出房间！";
    if (kind == kKickOnly) text += "踢出房间";
    else if (kind == kKickAndBlackUser) text += "踢出房间并禁止登陆";
    else if (kind == kKickAndBlackAddress) text += "踢出房间并封闭IP";
    // Always style 2. The line is private only when the own user did the removing.
    return Line(Own(op, me) ? TScreen::Private : TScreen::Public, 2, text);
}

std::optional<std::string> KickAnswerText(int32_t result) {
    switch (result) {
    case kKickNoRight: return " 您没有踢该用户的权限,踢人操作失败！";
    case kKickGuestNotBlack: return " 黑用户失败,游客不能被黑用户";
    case kKickImmune: return " 黑用户失败,被踢用户拥有免踢权限！";
    default: return std::nullopt;
    }
}

std::optional<std::string> ForbidAnswerText(int32_t result, bool allowed) {
    switch (result) {
    // The allowed flag only changes the success text.
    case kForbidDone: return allowed ? "解禁操作成功！" : "禁言操作成功！";
    case kForbidTargetAbsent: return "你要禁言的用户已经不在房间";
    case kForbidNoRight: return " 禁言操作失败，你没有禁该用户的权限";
    default: return std::nullopt;
    }
}

std::optional<std::string> ManagerRefusalText(int32_t result) {
    switch (result) {
    case ManagerChangeRefused::kHiddenUser: return "提示：隐身用户不能添加或者删除管理员, 操作失败！";
    case ManagerChangeRefused::kNoRight: return "提示：您没有添加或者删除管理员权限，操作失败！";
    case ManagerChangeRefused::kGuest: return "提示：游客不能被加管，操作失败！";
    case ManagerChangeRefused::kAlreadyManager: return "提示：被操作用户已经是管理员，操作失败！";
    default: return std::nullopt;
    }
}

TAdminLine AppointedLine(bool temporary, const TParty& op, const TParty& s, int32_t me) {
    const std::string what = temporary ? "加为本房间的临时管理员!" : "加为本房间的管理员!";
    // A permanent appointment shows in style 2 and a temporary one in style 1. As in
    // ChatForbiddenLine, the subject is tested before the operator.
    const int style = temporary ? 1 : 2;
    if (Own(s, me)) return Line(TScreen::Private, style, "你被 " + Label(op) + " " + what);
    if (Own(op, me)) return Line(TScreen::Private, style, Label(s) + " 被 你 " + what);
    return Line(TScreen::Public, style, Label(s) + " 被 " + Label(op) + " " + what);
}

TAdminLine TempDismissedLine(const TParty& op, const TParty& s, int32_t me) {
    if (Own(s, me)) return Line(TScreen::Private, 1, "你被 " + Label(op) + " 取消临时管理员身份！");
    if (Own(op, me)) return Line(TScreen::Private, 1, Label(s) + " 被你取消临时管理员身份！");
    return Line(TScreen::Public, 1, Label(s) + " 被 " + Label(op) + " 取消临时管理员身份！");
}

std::optional<TAdminLine> ManagerChangedLine(int16_t action, const TParty& op, const TParty& s, int32_t me) {
    // Only the add and remove actions give a line, always in style 1.
    if (action != kListAdd && action != kListRemove) return std::nullopt;
    const bool add = action == kListAdd;
    if (Own(s, me))
        return Line(TScreen::Private, 1,
                    "提示：你被 " + Label(op) + (add ? " 加为本房间的管理员" : " 取消管理员身份!"));
    const std::string what = add ? " 加为本房间的管理员!" : " 取消管理员身份!";
    if (Own(op, me)) return Line(TScreen::Private, 1, "提示：" + Label(s) + " 被 你" + what);
    return Line(TScreen::Public, 1, "提示：" + Label(s) + " 被 " + Label(op) + what);
}

std::optional<std::string> BlackListAnswerText(int16_t result, int32_t user) {
    switch (result) {
    case UserBlackListAnswer::kAdded: return "添加黑名单成功！";
    // The refused user's number is written into both refusal texts.
    case UserBlackListAnswer::kIsManager: return "被加用户" + std::to_string(user) + "是管理员，请先取消其管理员身份！";
    case UserBlackListAnswer::kIsGuest: return "被加用户" + std::to_string(user) + "是游客，不能被黑用户！";
    default: return std::nullopt;
    }
}

} // namespace kel
