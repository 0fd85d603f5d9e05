#pragma once
// TLabaComposer: the choices of the loudspeaker composing window without
// the window. The small loudspeaker has no background; the big one shows
// the background chosen in the list (0 none, n the picture LabaBk_n). Every
// edit, radio click and list change decides the kind and background the
// preview shows and the loudspeaker is sent with.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/LabaMessages.h"

namespace kel {

// The background list: "不带背景", then "背景动画" + n for each of the N
// files named LabaBk_* in the folder (folders not counted; none when the
// folder is missing).
std::vector<std::string> LabaBackgroundItems(const std::string& laba_folder);

// The font the editor writes in.
struct LabaFont {
    std::string Name;
    int32_t Size = 10;
    int32_t Color = 0;
    uint8_t Styles = 0;
};

class TLabaComposer {
public:
    // The editor's text changed: the current choice is taken again.
    void TextChanged();
    // "小喇叭".
    void ChooseSmall();
    // "大喇叭带背景动画", with the list's current index.
    void ChooseBig(int list_index);
    // The background list changed; it counts only for the big loudspeaker.
    void ListChanged(int list_index);

    bool Big() const { return big_; }
    uint8_t Kind() const { return kind_; }
    uint8_t BackIndex() const { return back_; }

    // The settings block of the loudspeaker as chosen.
    LabaSettings Settings(int32_t user_id, int32_t room_id, const LabaFont& font) const;

private:
    bool big_ = false;
    int list_index_ = 0;
    uint8_t kind_ = kSmallLaba;
    uint8_t back_ = 0;
};

} // namespace kel
