#pragma once
// TAdminControl: the room window's administration without the window. The
// user menu's and the mic windows' administrative items with their local
// checks and confirmations (kick, kick and black-list the user or the
// address, forbid or allow chat, forbid the private mic, temporary manager,
// manager); the answers and broadcasts (19004, 9005, 19112, 8007, 9019,
// 9018, 8028, 8014, 80040); and the user management window's lists and
// operations (80004..80027 and their answers). It claims those codes of the
// session's dispatcher; everything runs on the loop's thread.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/admin/AdminTexts.h"
#include "features/admin/AdminView.h"
#include "room/RoomSession.h"

namespace kel {

// The pages of the user management window, in its tab order.
enum class TUserMngPage : int { BlackUser = 0, BlackIP = 1, Manager = 2, TempManager = 3 };

// What the user management window shows: its page and the lines of its
// four lists ("number nick", or the dotted address on the address page).
struct TUserMngLists {
    TUserMngPage Page = TUserMngPage::TempManager;
    bool BlackPages = false;
    std::array<std::vector<std::string>, 4> Lines;
    std::vector<std::string>& Of(TUserMngPage p) { return Lines[static_cast<size_t>(p)]; }
    const std::vector<std::string>& Of(TUserMngPage p) const { return Lines[static_cast<size_t>(p)]; }
};

class TAdminControl : public IRoomFeature {
public:
    // Claims the administration's codes of the session's dispatcher.
    TAdminControl(IRoomSession& room, IAdminView& view);
    TAdminControl(const TAdminControl&) = delete;
    TAdminControl& operator=(const TAdminControl&) = delete;

    // The codes this feature owns.
    static const std::vector<int32_t>& Codes();

    // ---- entry points (the user menu, the mic windows' menu)
    void OnDropUser(int32_t user_id);
    void OnDropUserAndBlackUser(int32_t user_id);
    void OnDropUserAndBlackIP(int32_t user_id);
    // Forbids a user who may chat, allows a forbidden one again.
    void OnForbidChat(int32_t user_id);
    void OnForbidUserPriMic(int32_t user_id);
    void AddTempManager(int32_t user_id);
    void AddManager(int32_t user_id);
    // 19003, registered with the request tracker under the target.
    void SendKick(uint8_t kind, int32_t user_id);
    // 19111 with the target's current flag, registered under the target.
    void SendForbidChat(uint8_t current_flag, int32_t user_id);

    // ---- the user management window
    // "用户管理": needs right 3; asks for the temporary managers and opens
    // the window (or brings it to the front) on that page.
    void OpenUserMng();
    bool UserMngOpen() const { return user_mng_.has_value(); }
    const TUserMngLists& UserMng() const { return *user_mng_; }
    // The window closed: its lists go, and answers for it are ignored.
    void UserMngClosed() { user_mng_.reset(); }
    // A page was entered: its list is emptied and asked for again.
    void SelectPage(TUserMngPage page);
    // The add buttons with the edit's text; true when the edit is to be
    // emptied. A text that is no user number or dotted address is refused
    // with a message and kept for correcting.
    bool AddBlackUser(const std::string& text);
    bool AddBlackAddress(const std::string& text);
    bool AddManagerNumber(const std::string& text);
    // The delete buttons with the selected line: the line goes at once and
    // the change is asked for.
    void DeleteLine(TUserMngPage page, size_t index);

    // ---- IRoomFeature
    bool MenuAction(int32_t user_id, SubMenuEnum item) override;
    void Closing() override { user_mng_.reset(); }

private:
    void OnKickAnswer(const std::vector<uint8_t>& m);
    void OnUserRemoved(const std::vector<uint8_t>& m);
    void OnForbidChatAnswer(const std::vector<uint8_t>& m);
    void OnChatForbidden(const std::vector<uint8_t>& m);
    void OnManagerAppointed(const std::vector<uint8_t>& m);
    void OnTempManagerAppointed(const std::vector<uint8_t>& m);
    void OnTempManagerDismissed(const std::vector<uint8_t>& m);
    void OnManagerChanged(const std::vector<uint8_t>& m);
    void OnManagerRefused(const std::vector<uint8_t>& m);
    void OnUserBlackList(const std::vector<uint8_t>& m);
    void OnAddressBlackList(const std::vector<uint8_t>& m);
    void OnManagerList(const std::vector<uint8_t>& m);
    void OnTempManagerList(const std::vector<uint8_t>& m);
    void OnBlackListAnswer(const std::vector<uint8_t>& m);

    bool Has(int bit) const;
    void Refused(const std::string& text);
    void Show(const TAdminLine& line);
    void Show(int style, const std::string& text);
    // A manager's new record: his level and masks in the directory, the
    // lists re-tested, the own values taken over.
    void TakeRecord(const TUserInfoUserMng& user);
    void FillList(TUserMngPage page, std::vector<std::string> lines, bool show_page);

    IRoomSession& room_;
    IAdminView& view_;
    std::optional<TUserMngLists> user_mng_;
    // Black-list additions sent and not yet answered: only they are added
    // to the list by a successful answer.
    std::set<int32_t> black_adds_;
};

} // namespace kel
