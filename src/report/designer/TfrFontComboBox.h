// The font name box of the text toolbar: the families of the screen plus the Windows face names the
// platform's font substitution maps to installed fonts, sorted, under the five most recent choices
// kept per user; a sample of the highlighted name while the list is open.
#pragma once

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

class QLabel;

namespace vantaro {

class UserSettings;

// The recent-font list: at most five names, most recent first, with their font-type bits.
class TfrRecentFonts {
public:
    static constexpr int kSlots = 5;
    static constexpr const char* kKey = "\\Software\\Tarvo\\MRUFont";
    struct Entry {
        std::string Name;
        int Type = 0;  // 4 marks TrueType
    };
    // Reads slots 4 down to 0, putting each installed name at the top; an uninstalled one is emptied
    // in the store.
    void Load(UserSettings& store, const std::function<bool(const std::string&)>& installed);
    // A choice: a new name goes to the top (the oldest drops out), a recent one moves to the top.
    void Choose(const std::string& name, int type);
    // Writes all five slots (unused ones as an empty name and 0).
    void Save(UserSettings& store) const;
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Every name the box offers: installed families and mapped face names, sorted.
std::vector<std::string> frFontNames();

class TfrFontComboBox : public QComboBox {
public:
    // store: where the recent fonts live (not owned; may be null for no persistence).
    TfrFontComboBox(UserSettings* store, QWidget* parent);
    ~TfrFontComboBox() override;
    // Records a chosen name among the recent ones and rebuilds the list.
    void Chose(const std::string& name);
    const TfrRecentFonts& Recent() const { return recent_; }
    int RecentCount() const { return static_cast<int>(recent_.Entries().size()); }
    QLabel* Sample() const { return sample_; }

    void showPopup() override;
    void hidePopup() override;

private:
    void Rebuild();
    void ShowSample(int index);
    UserSettings* store_;
    TfrRecentFonts recent_;
    std::vector<std::string> names_;
    QLabel* sample_ = nullptr;
};

} // namespace vantaro
