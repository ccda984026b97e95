/*
 * Keeps a list of up to kSlots recently chosen font names in user settings and shows it in an
 * editable combo box, above a separator and the sorted set of installed families plus substitution
 * face names. The constructor reads the names through frFontNames, loads the recent list (names no
 * longer known are dropped) and calls Rebuild to fill the items. Activating a text calls Chose,
 * which moves the name to the top of TfrRecentFonts, saves every slot and rebuilds. While the
 * popup is open, the highlighted item is previewed in its own font in a tooltip-style label, which
 * hidePopup hides again.
 */
#include "report/designer/TfrFontComboBox.h"

#include "base/TextOps.h"
#include "platform/FontSubstitution.h"
#include "platform/UserSettings.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <set>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

} // namespace

void TfrRecentFonts::Load(UserSettings& store, const std::function<bool(const std::string&)>& installed)
{
    entries_.clear();
    // Slots are read from the last down to 0 and each is inserted at the front, so slot 0 ends
    // first: slots 0 "Arial" and 1 "Tahoma" are read as Tahoma, then Arial, giving [Arial,
    // Tahoma].
    for (int slot = kSlots - 1; slot >= 0; --slot) {
        std::string name = store.ReadString(kKey, "Font" + std::to_string(slot), "");
        if (name.empty()) continue;
        // A name that is no longer known is blanked in the store at once, together with its type,
        // so it is gone even if Save never runs.
        if (!installed(name)) {
            store.WriteString(kKey, "Font" + std::to_string(slot), "");
            store.WriteInteger(kKey, "FontType" + std::to_string(slot), 0);
            continue;
        }
        // If two slots hold the same name, the copy from the higher slot is removed, so the name
        // appears once, at the lower slot's place.
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Name == name; }),
                       entries_.end());
        entries_.insert(entries_.begin(), Entry{name, store.ReadInteger(kKey, "FontType" + std::to_string(slot), 0)});
    }
    if (entries_.size() > kSlots) entries_.resize(kSlots);
}

void TfrRecentFonts::Choose(const std::string& name, int type)
{
    // With five entries and a new name the list briefly holds six, and the resize drops the last,
    // oldest one; a name already listed is only moved to the front.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Name == name; }),
                   entries_.end());
    entries_.insert(entries_.begin(), Entry{name, type});
    if (entries_.size() > kSlots) entries_.resize(kSlots);
}

void TfrRecentFonts::Save(UserSettings& store) const
{
    // Every slot is written, so a list that shrank also clears the slots it no longer fills.
    for (int slot = 0; slot < kSlots; ++slot) {
        bool used = slot < static_cast<int>(entries_.size());
        store.WriteString(kKey, "Font" + std::to_string(slot), used ? entries_[slot].Name : std::string());
        store.WriteInteger(kKey, "FontType" + std::to_string(slot), used ? entries_[slot].Type : 0);
    }
}

std::vector<std::string> frFontNames()
{
    // std::set removes duplicates and sorts by byte order, so the result is ordered
    // case-sensitively.
    std::set<std::string> names;
    QStringList families = QFontDatabase::families();
    std::set<std::string> installed;
    for (const QString& f : families) {
        names.insert(S(f));
        // Families are kept uppercased so that substitute family names match regardless of case.
        installed.insert(UpperCase(S(f)));
    }
    // Face names of templates that the substitution maps to an installed family.
    for (const FontSubstitute& s : FontSubstitutes())
        for (const char* family : s.families)
            if (installed.count(UpperCase(family))) {
                names.insert(s.face);
                break;
            }
    return {names.begin(), names.end()};
}

TfrFontComboBox::TfrFontComboBox(UserSettings* store, QWidget* parent) : QComboBox(parent), store_(store)
{
    setEditable(true);
    setMaxVisibleItems(12);
    // NoInsert keeps typed text out of the item list; a chosen name shows up only through the
    // recent list.
    setInsertPolicy(QComboBox::NoInsert);
    names_ = frFontNames();
    if (store_) {
        std::set<std::string> known(names_.begin(), names_.end());
        // The known names include mapped face names, so a recent face name survives loading as
        // long as one of its families is installed.
        recent_.Load(*store_, [&](const std::string& n) { return known.count(n) > 0; });
    }
    Rebuild();
    // The label has no parent, so the destructor deletes it explicitly.
    sample_ = new QLabel(nullptr, Qt::ToolTip);
    sample_->setObjectName("FontSample");
    sample_->setFixedSize(200, 50);
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setAutoFillBackground(true);
    connect(this, QOverload<int>::of(&QComboBox::highlighted), this, [this](int i) { ShowSample(i); });
    connect(this, &QComboBox::textActivated, this, [this](const QString& s) {
        if (!s.isEmpty()) Chose(S(s));
    });
}

TfrFontComboBox::~TfrFontComboBox() { delete sample_; }

void TfrFontComboBox::Rebuild()
{
    // The current text is saved and signals are blocked, so clearing and refilling neither emits
    // highlighted nor loses what the user sees.
    QString current = currentText();
    bool blocked = blockSignals(true);
    clear();
    for (const auto& e : recent_.Entries()) addItem(Q(e.Name));
    // A recent name appears twice: once in the top section and once in the full list below the
    // separator.
    if (!recent_.Entries().empty()) insertSeparator(count());
    // Built once, on the first Rebuild: a 12×12 grey "T" that marks names whose substituted family
    // is smoothly scalable; recent entries get no icon.
    static const QIcon trueType = [] {
        QPixmap p(12, 12);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        QFont f;
        f.setPixelSize(11);
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(Qt::darkGray);
        painter.drawText(QRect(0, 0, 12, 12), Qt::AlignCenter, QStringLiteral("T"));
        return QIcon(p);
    }();
    for (const std::string& n : names_) {
        if (QFontDatabase::isSmoothlyScalable(Q(SubstituteFamily(n)))) addItem(trueType, Q(n));
        else addItem(Q(n));
    }
    setCurrentText(current);
    blockSignals(blocked);
}

void TfrFontComboBox::Chose(const std::string& name)
{
    bool trueType = QFontDatabase::isSmoothlyScalable(Q(SubstituteFamily(name)));
    // Type 4 is stored when the substituted family is smoothly scalable, 0 otherwise.
    recent_.Choose(name, trueType ? 4 : 0);
    if (store_) recent_.Save(*store_);
    Rebuild();
    // Rebuild restores the text from before the choice, so the chosen name is set afterwards.
    setCurrentText(Q(name));
}

void TfrFontComboBox::ShowSample(int index)
{
    QString name = itemText(index);
    // The separator item has empty text, so highlighting it hides the sample.
    if (name.isEmpty()) {
        sample_->hide();
        return;
    }
    // A face name is previewed in the family it maps to, at 18 points.
    QFont f(Q(SubstituteFamily(S(name))));
    f.setPointSize(18);
    sample_->setFont(f);
    sample_->setText(name);
    QPoint at = mapToGlobal(QPoint(width(), 0));
    QScreen* screen = this->screen();
    // If the 200 px label would run past the screen's right edge, it moves to the combo's left
    // side. For example, with the combo's right edge at x 1800 and the screen ending at 1919, 1800
    // + 200 > 1919.
    if (screen && at.x() + 200 > screen->geometry().right()) at = mapToGlobal(QPoint(-200, 0));
    sample_->move(at);
    sample_->show();
}

void TfrFontComboBox::showPopup()
{
    QComboBox::showPopup();
    // The sample for the current item is shown as soon as the list opens.
    if (currentIndex() >= 0) ShowSample(currentIndex());
}

void TfrFontComboBox::hidePopup()
{
    sample_->hide();
    QComboBox::hidePopup();
}

} // namespace vantaro
