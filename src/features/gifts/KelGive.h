#pragma once
// TkelGive: the gift bar of the room window. One tab per gift category with
// the gift pictures of the catalogue, the receiver box (filled from the
// user menu and the A/V windows), the count box and the two balances. A
// click on a gift raises OnGiveGift; the room window decides what follows.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTabWidget;

namespace kel {

class TGift;

class TkelGive : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 205;
    static constexpr int kHeight = 191;
    static constexpr int kIcon = 38;
    static constexpr int kBottomHeight = 50;

    explicit TkelGive(QWidget* parent = nullptr);

    // Sender, own number and nick, receiver number and nick, gift id, count.
    using TGiveEvent = std::function<void(TkelGive&, int32_t, const std::string&, int32_t, const std::string&,
                                          int32_t, int32_t)>;
    TGiveEvent OnGiveGift;

    // Once, with the own number and nick, the catalogue and the picture
    // folder (trailing '/'; the pictures are in its kelGive/).
    void InitGiftBar(int32_t user_id, const std::string& nick, const TGift* gift, const std::string& picture_path);
    const TGift* Gift() const { return gift_; }

    // A user becomes the selected receiver (added once).
    void AddTarget(int32_t user_id, const std::string& nick);
    void RemoveTarget(int32_t user_id);
    // The receiver box's user numbers, parallel to its items.
    const std::vector<int32_t>& Targets() const { return targets_; }
    int32_t SelectedTarget() const;

    void SetCoins(int64_t value);
    void SetScore(int64_t value);

    // The count box's number as it would be sent.
    int32_t Count() const;
    // A click on a gift of the current tab (the list's row); public for tests.
    void ClickGift(int row);
    // The list of a category tab.
    QListWidget* GiftList(int tab) const;

    QTabWidget* pgcGift;
    QWidget* pnlBottom;
    QLabel *lblTo, *lblCount, *lblCoinsCaption, *lblCoins, *lblScoreCaption, *lblScore;
    QComboBox *cbbUser, *cbbCount;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void TabChanged(int index);
    void CountEdited(const QString& text);
    void ItemClicked(QListWidget* list, QListWidgetItem* item);
    void Relayout();

    int32_t user_id_ = 0;
    std::string nick_;
    const TGift* gift_ = nullptr;
    std::string picture_path_;
    std::vector<int32_t> targets_;
    std::vector<QListWidget*> lists_;
};

} // namespace kel
