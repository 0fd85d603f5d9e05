/*
 * Holds the kind and background choices of the composing window as plain state, and builds the
 * list entries for the background files. The window calls ChooseSmall, ChooseBig, ListChanged and
 * TextChanged; the preview reads Kind and BackIndex, and Settings fills the block that is sent.
 */
#include "features/laba/LabaComposer.h"

#include <algorithm>
#include <filesystem>

namespace kel {

std::vector<std::string> LabaBackgroundItems(const std::string& laba_folder) {
    std::vector<std::string> items = {"不带背景"};
    // The error_code forms stop the loop instead of throwing, so a missing folder gives only
    // "不带背景". Three LabaBk_ files give four entries.
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it(laba_folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (it->path().filename().string().rfind("LabaBk_", 0) == 0) ++n;
    }
    for (size_t i = 1; i <= n; ++i) items.push_back("背景动画" + std::to_string(i));
    return items;
}

namespace {

// A list index as a background number (one byte on the wire).
uint8_t Back(int index) { return static_cast<uint8_t>(std::clamp(index, 0, 255)); }

} // namespace

void TLabaComposer::TextChanged() {
    // list_index_ keeps the last list position, so an edit keeps the big kind with the same
    // background.
    if (big_) ChooseBig(list_index_);
    else ChooseSmall();
}

void TLabaComposer::ChooseSmall() {
    big_ = false;
    kind_ = kSmallLaba;
    back_ = 0;
}

void TLabaComposer::ChooseBig(int list_index) {
    big_ = true;
    list_index_ = list_index;
    kind_ = kBigLaba;
    back_ = Back(list_index);
}

void TLabaComposer::ListChanged(int list_index) {
    list_index_ = list_index;
    // The index is stored even when small is chosen; only big turns it into a background number.
    if (big_) back_ = Back(list_index);
}

LabaSettings TLabaComposer::Settings(int32_t user_id, int32_t room_id, const LabaFont& font) const {
    LabaSettings s;
    s.UserID = user_id;
    s.RoomID = room_id;
    s.Kind = kind_;
    s.BackIndex = back_;
    s.Repeat = 1;
    s.FontName = font.Name;
    s.FontSize = font.Size;
    s.FontColor = font.Color;
    s.FontStyles = font.Styles;
    return s;
}

} // namespace kel
