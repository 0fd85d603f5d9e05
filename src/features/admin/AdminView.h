#pragma once
// What the administration shows besides system lines: confirmations, the
// message box of a user removed from the room, and the user management
// window. Every method has an empty default so that a window (or a test)
// takes what it shows.
#include <string>

namespace kel {

class IAdminView {
public:
    virtual ~IAdminView() = default;
    // A confirmation box with OK and Cancel; true for OK.
    virtual bool ConfirmBox(const std::string& text, const std::string& caption) { return false; }
    // The stay has ended (removed from the room, or the room closed): show
    // `text` in a message box captioned "提示" unless it is empty, then
    // close the window. The window goes after the running handler returns.
    virtual void StayEnded(const std::string& text) {}
    // The user management window: open (or bring to the front) and redraw
    // from TAdminControl::UserMng(); `black_pages` shows the two black-list
    // pages.
    virtual void ShowUserMng(bool black_pages) {}
    // Its lists changed.
    virtual void UserMngChanged() {}
    // A typed line was refused: a message box over the window.
    virtual void UserMngRefused(const std::string& text) {}
};

} // namespace kel
