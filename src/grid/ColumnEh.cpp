/*
 * Implements the column model of the grid: column titles, columns and the collection that owns
 * them. Each Assignable getter returns its stored value once assigned; otherwise it computes a
 * fallback at read time from the bound field, the grid's ColumnDefValues or the grid itself, so
 * untouched properties follow later changes. Setters store the value and then ask the grid for
 * LayoutChanged where sizes may move, or only Invalidate. Sort markers and indexes are kept in
 * step with the grid's sorted-column list except inside a collection BeginUpdate/EndUpdate
 * bracket. The collection owns its columns through unique_ptr and tells the grid about inserts,
 * removals and moves.
 */
#include "grid/ColumnEh.h"

#include "grid/ColumnFooterEh.h"
#include "grid/ColumnSetFile.h"
#include "grid/DBGridEh.h"
#include "grid/GridFormat.h"

#include "base/Error.h"
#include "base/File.h"
#include "db/Query.h"

#include <algorithm>

namespace vantaro {

// ---- TColumnTitleEh -------------------------------------------------------------------------------

std::string TColumnTitleEh::Caption() const {
    // Falls back to the field's display label once the field resolves, else to the stored field
    // name, so a column with no open dataset still shows a title.
    return caption_.Get([&] {
        if (TField* f = column_->Field()) return f->DisplayLabel();
        return column_->FieldName();
    });
}

void TColumnTitleEh::SetCaption(const std::string& v) {
    caption_.Set(v);
    // A caption can change the title height, so the whole layout is redone rather than only
    // repainted.
    if (TDBGridEh* g = column_->Grid()) g->LayoutChanged();
}

TAlignment TColumnTitleEh::Alignment() const {
    return alignment_.Get([&] {
        TDBGridEh* g = column_->Grid();
        if (!g) return taLeftJustify;
        const auto& def = g->ColumnDefValues().Title.Alignment;
        // An assigned grid-wide default wins. Otherwise multi-level titles centre: with
        // UseMultiTitle on and no default, the result is taCenter.
        if (def.Assigned()) return def.Stored();
        return g->UseMultiTitle() ? taCenter : taLeftJustify;
    });
}

void TColumnTitleEh::SetAlignment(TAlignment v) {
    alignment_.Set(v);
    if (TDBGridEh* g = column_->Grid()) g->Invalidate();
}

Color TColumnTitleEh::Color() const {
    return color_.Get([&] {
        TDBGridEh* g = column_->Grid();
        if (!g) return clBtnFace;
        const auto& def = g->ColumnDefValues().Title.Color;
        // An assigned grid default colour wins over the grid's FixedColor.
        return def.Assigned() ? def.Stored() : g->FixedColor();
    });
}

void TColumnTitleEh::SetColor(vantaro::Color v) {
    color_.Set(v);
    if (TDBGridEh* g = column_->Grid()) g->Invalidate();
}

Font TColumnTitleEh::Font() const {
    return font_.Get([&] {
        TDBGridEh* g = column_->Grid();
        // With no grid a default-constructed Font is returned.
        return g ? g->TitleFont() : vantaro::Font{};
    });
}

void TColumnTitleEh::SetFont(const vantaro::Font& v) {
    font_.Set(v);
    if (TDBGridEh* g = column_->Grid()) g->LayoutChanged();
}

bool TColumnTitleEh::EndEllipsis() const {
    return endEllipsis_.Get([&] {
        TDBGridEh* g = column_->Grid();
        return g ? g->ColumnDefValues().Title.EndEllipsis : false;
    });
}

void TColumnTitleEh::SetEndEllipsis(bool v) {
    endEllipsis_.Set(v);
    if (TDBGridEh* g = column_->Grid()) g->Invalidate();
}

TTextOrientationEh TColumnTitleEh::Orientation() const {
    return orientation_.Get([&] {
        TDBGridEh* g = column_->Grid();
        return g ? g->ColumnDefValues().Title.Orientation : TTextOrientationEh::tohHorizontal;
    });
}

void TColumnTitleEh::SetOrientation(TTextOrientationEh v) {
    orientation_.Set(v);
    if (TDBGridEh* g = column_->Grid()) g->LayoutChanged();
}

bool TColumnTitleEh::TitleButton() const {
    return titleButton_.Get([&] {
        TDBGridEh* g = column_->Grid();
        return g ? g->ColumnDefValues().Title.TitleButton : false;
    });
}

void TColumnTitleEh::SetTitleButton(bool v) {
    titleButton_.Set(v);
    if (TDBGridEh* g = column_->Grid()) g->LayoutChanged();
}

bool TColumnTitleEh::ToolTips() const {
    return toolTips_.Get([&] {
        TDBGridEh* g = column_->Grid();
        return g ? g->ColumnDefValues().Title.ToolTips : false;
    });
}

void TColumnTitleEh::SetToolTips(bool v) { toolTips_.Set(v); }

void TColumnTitleEh::SetImageIndex(int v) {
    imageIndex_ = v;
    if (TDBGridEh* g = column_->Grid()) g->Invalidate();
}

void TColumnTitleEh::SetSortMarker(TSortMarkerEh v) {
    TDBGridEh* g = column_->Grid();
    TDBGridColumnsEh* cols = column_->Collection();
    // With no grid, no collection or an update bracket open, only the marker is stored. The sort
    // index and the sorted-column list are left as they are.
    if (!g || !cols || cols->Updating()) {
        sortMarker_ = v;
        if (g) g->LayoutChanged();
        return;
    }
    // One reference serves every branch below, and each branch edits the list the grid keeps.
    TColumnsEhList& list = g->SortMarkedColumnsList();
    sortMarker_ = v;
    // Multi-sort: a newly marked title goes to the end of the order. With two other titles holding
    // indexes 1 and 2, marked is 2, so this title gets 3 and is appended. Changing the direction
    // of an already marked title keeps its index, since sortIndex_ is non-zero.
    if (g->OptionsEh().Contains(dghMultiSortMarking)) {
        if (v != TSortMarkerEh::smNoneEh && sortIndex_ == 0) {
            int marked = 0;
            for (int i = 0; i < cols->Count(); ++i)
                if ((*cols)[i].Title().sortIndex_ != 0) ++marked;
            sortIndex_ = marked + 1;
            list.push_back(column_);
        } else if (v == TSortMarkerEh::smNoneEh && sortIndex_ > 0) {
            for (int i = 0; i < cols->Count(); ++i) {
                TColumnTitleEh& t = (*cols)[i].Title();
                if (t.sortIndex_ > sortIndex_) --t.sortIndex_;
            }
            std::erase(list, column_);
            sortIndex_ = 0;
        }
    } else if (v != TSortMarkerEh::smNoneEh) {
        for (int i = 0; i < cols->Count(); ++i) {
            TColumnTitleEh& t = (*cols)[i].Title();
            if (&t == this) continue;
            t.sortMarker_ = TSortMarkerEh::smNoneEh;
            t.sortIndex_ = 0;
        }
        sortIndex_ = 1;
        list.assign(1, column_);
    } else {
        // Removing the marker in single-sort mode empties the whole list.
        sortIndex_ = 0;
        list.clear();
    }
    // The marker takes room in the title tree, so the layout is redone.
    g->LayoutChanged();
}

void TColumnTitleEh::SetSortIndex(int v) {
    // Negative indexes are stored as 0.
    v = std::max(v, 0);
    TDBGridEh* g = column_->Grid();
    TDBGridColumnsEh* cols = column_->Collection();
    // The trade happens only on a live, marked title with a new positive index; otherwise the
    // value is stored directly and may repeat another title's index.
    if (g && cols && !cols->Updating() && sortMarker_ != TSortMarkerEh::smNoneEh && v > 0 && v != sortIndex_) {
        // Another title holding the index trades places with this one.
        for (int i = 0; i < cols->Count(); ++i) {
            TColumnTitleEh& t = (*cols)[i].Title();
            if (&t == this || t.sortIndex_ != v) continue;
            // Example: this title at 1 and another at 3; SetSortIndex(3) gives the other title 1.
            // Their list entries are swapped so the list order follows the indexes.
            t.sortIndex_ = sortIndex_;
            TColumnsEhList& list = g->SortMarkedColumnsList();
            auto a = std::find(list.begin(), list.end(), column_);
            auto b = std::find(list.begin(), list.end(), t.column_);
            if (a != list.end() && b != list.end()) std::iter_swap(a, b);
            break;
        }
    }
    sortIndex_ = v;
    // Only a repaint follows: the marker's room in the layout does not depend on the index.
    if (g) g->Invalidate();
}

// Hint, image index and sort state are not reset, only the Assignable properties.
void TColumnTitleEh::RestoreDefaults() {
    caption_.Reset();
    alignment_.Reset();
    color_.Reset();
    font_.Reset();
    endEllipsis_.Reset();
    orientation_.Reset();
    titleButton_.Reset();
    toolTips_.Reset();
}

// ---- TColumnEh ------------------------------------------------------------------------------------

TColumnEh::TColumnEh(TDBGridColumnsEh* owner, bool persistent)
    : owner_(owner), persistent_(persistent), title_(this), footer_(std::make_unique<TColumnFooterEh>(this)),
      footers_(std::make_unique<TColumnFootersEh>(this)) {}

// Clearing the footers first makes each one remove its sum item through this column's grid.
TColumnEh::~TColumnEh() {
    // The footers give back their sum items while the column still knows its grid.
    footers_->Clear();
    // Reset inside the body rather than by member destruction, so the single footer's destructor
    // drops its sum item while this column is still whole.
    footer_.reset();
}

const TColumnFooterEh& TColumnEh::UsedFooter(int row) const {
    // Rows outside the footers' range, negative ones included, use the single footer: with two
    // footers, row 3 gets Footer().
    if (row >= 0 && row < footers_->Count()) return footers_->Items(row);
    return *footer_;
}

void TColumnEh::SyncFooterSums() {
    footer_->SyncSumItem();
    for (int i = 0; i < footers_->Count(); ++i) footers_->Items(i).SyncSumItem();
}

// A column reaches its grid only through its collection.
TDBGridEh* TColumnEh::Grid() const { return owner_ ? owner_->Grid() : nullptr; }

int TColumnEh::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

void TColumnEh::SetIndex(int v) {
    if (!owner_) return;
    // The target is clamped to an end: with 5 columns, SetIndex(9) moves the column to position 4.
    // Move ignores a move onto its own index.
    owner_->Move(Index(), std::clamp(v, 0, owner_->Count() - 1));
}

void TColumnEh::Changed(bool layout) {
    if (TDBGridEh* g = Grid()) layout ? g->LayoutChanged() : g->Invalidate();
}

void TColumnEh::SetFieldName(const std::string& v) {
    fieldName_ = v;
    // The cached field is dropped so the next Field() resolves by the new name. Footer sums are
    // re-synced because a footer without its own field name totals the column's field.
    field_ = nullptr;
    SyncFooterSums();
    Changed();
}

TField* TColumnEh::Field() const {
    // Resolution is lazy and cached in the mutable field_. It only runs while unresolved, named
    // and with an active dataset; a name that is not found is retried on every call.
    if (!field_ && !fieldName_.empty()) {
        TDBGridEh* g = Grid();
        TQuery* ds = g ? g->DataSet() : nullptr;
        if (ds && ds->Active()) {
            field_ = ds->FindField(fieldName_);
            // The stored name takes the field's own FieldName, so later comparisons use the
            // dataset's spelling.
            if (field_) const_cast<TColumnEh*>(this)->fieldName_ = field_->FieldName;
        }
    }
    return field_;
}

void TColumnEh::SetField(TField* f) {
    field_ = f;
    // A null field clears the binding but keeps the name. Footers re-sync only when the name
    // actually changes.
    if (f && fieldName_ != f->FieldName) {
        fieldName_ = f->FieldName;
        SyncFooterSums();
    }
}

int TColumnEh::DefaultWidth() const {
    TDBGridEh* g = Grid();
    // With no grid the width is 64; with no field it is the grid's DefaultColWidth.
    if (!g) return 64;
    TField* f = Field();
    if (!f) return g->DefaultColWidth();
    Canvas& c = g->MeasureCanvas();
    c.Save();
    c.SetFont(Font());
    int zero = c.TextWidth("0");
    c.Restore();
    // Example: a "0" 7 px wide and DisplayWidth 10 give 7 * 10 + 4 = 74.
    return zero * f->DisplayWidth + 4;
}

int TColumnEh::Width() const {
    return width_.Get([&] { return DefaultWidth(); });
}

void TColumnEh::SetWidth(int w) {
    // The maximum is applied before the minimum, so the minimum wins a conflict: with min 80 and
    // max 50, w becomes 80.
    if (maxWidth_ > 0) w = std::min(w, maxWidth_);
    if (minWidth_ > 0) w = std::max(w, minWidth_);
    TDBGridEh* g = Grid();
    TField* f = Field();
    if (!persistent_ && f && g && g->WindowExists()) {
        // A default column hands its width back to the field, so the columns rebuilt after a reset
        // come back at about this width.
        if (g->StructureLayoutRunning() && !width_.Assigned()) return;
        Canvas& c = g->MeasureCanvas();
        c.Save();
        c.SetFont(Font());
        // Both measures are at least 1, so the division below cannot be by zero.
        int zero = std::max(c.TextWidth("0"), 1);
        int ave = std::max(c.TextWidth("x"), 1);
        c.Restore();
        // Example: w 74, "0" 7 px and "x" 6 px give (74 + 3 - 3) / 7 = 10, which round-trips with
        // DefaultWidth's 74.
        if (w != -1) f->DisplayWidth = std::max((w + ave / 2 - 3) / zero, 0);
    }
    // The default is measured after the write-back above. In the example, DisplayWidth 10 gives a
    // default of 74, so the width stays unassigned and keeps following the field.
    if (w == -1 || (!width_.Assigned() && w == DefaultWidth())) return;
    width_.Set(w);
    Changed();
}

void TColumnEh::SetVisible(bool v) {
    visible_ = v;
    Changed();
}

TAlignment TColumnEh::Alignment() const {
    return alignment_.Get([&] {
        TField* f = Field();
        return f ? f->Alignment : taLeftJustify;
    });
}

void TColumnEh::SetAlignment(TAlignment v) {
    alignment_.Set(v);
    Changed(false);
}

Color TColumnEh::Color() const {
    return color_.Get([&] {
        TDBGridEh* g = Grid();
        return g ? g->Color() : clWindow;
    });
}

void TColumnEh::SetColor(vantaro::Color v) {
    color_.Set(v);
    Changed(false);
}

Font TColumnEh::Font() const {
    return font_.Get([&] {
        TDBGridEh* g = Grid();
        return g ? g->Font() : vantaro::Font{};
    });
}

void TColumnEh::SetFont(const vantaro::Font& v) {
    font_.Set(v);
    Changed();
}

bool TColumnEh::ReadOnly() const {
    return readOnly_.Get([&] {
        TDBGridEh* g = Grid();
        TField* f = Field();
        // The column is read-only by default if either the grid or the field is.
        return (g && g->ReadOnly()) || (f && f->ReadOnly);
    });
}

void TColumnEh::SetReadOnly(bool v) { readOnly_.Set(v); }

bool TColumnEh::Checkboxes() const {
    return checkboxes_.Get([&] {
        TField* f = Field();
        // Checkboxes default on only for boolean fields.
        return f && f->DataType() == ftBoolean;
    });
}

void TColumnEh::SetCheckboxes(bool v) {
    checkboxes_.Set(v);
    Changed(false);
}

bool TColumnEh::EndEllipsis() const {
    return endEllipsis_.Get([&] {
        TDBGridEh* g = Grid();
        return g ? g->ColumnDefValues().EndEllipsis : false;
    });
}

void TColumnEh::SetEndEllipsis(bool v) {
    endEllipsis_.Set(v);
    Changed(false);
}

bool TColumnEh::ToolTips() const {
    return toolTips_.Get([&] {
        TDBGridEh* g = Grid();
        return g ? g->ColumnDefValues().ToolTips : false;
    });
}

void TColumnEh::SetToolTips(bool v) { toolTips_.Set(v); }

void TColumnEh::SetDisplayFormat(const std::string& v) {
    displayFormat_ = v;
    Changed(false);
}

void TColumnEh::SetWordWrap(bool v) {
    wordWrap_ = v;
    Changed(false);
}

void TColumnEh::SetPickList(std::vector<std::string> v) {
    pickList_ = std::move(v);
    Changed(false);
}

void TColumnEh::SetKeyList(std::vector<std::string> v) {
    keyList_ = std::move(v);
    Changed(false);
}

void TColumnEh::SetNotInKeyListIndex(int v) {
    notInKeyListIndex_ = v;
    Changed(false);
}

void TColumnEh::SetImageList(const std::vector<Image>* v) {
    imageList_ = v;
    Changed(false);
}

void TColumnEh::SetAutoFitColWidth(bool v) {
    autoFitColWidth_ = v;
    Changed();
}

void TColumnEh::SetMinWidth(int v) {
    minWidth_ = v;
    Changed();
}

void TColumnEh::SetMaxWidth(int v) {
    maxWidth_ = v;
    Changed();
}

void TColumnEh::RestoreDefaults() {
    width_.Reset();
    alignment_.Reset();
    color_.Reset();
    font_.Reset();
    readOnly_.Reset();
    checkboxes_.Reset();
    endEllipsis_.Reset();
    toolTips_.Reset();
    title_.RestoreDefaults();
    Changed();
}

TColumnEhType TColumnEh::GetColumnType() const {
    // The order of the tests decides ties. A key list with both a pick list and images gives
    // ctKeyImageList, because that test comes before ctKeyPickList. A key list with neither gives
    // ctCommon.
    if (Checkboxes()) return TColumnEhType::ctCheckboxes;
    TField* f = Field();
    if (f && f->FieldKind == fkLookup) return TColumnEhType::ctLookupField;
    if (!pickList_.empty() && keyList_.empty()) return TColumnEhType::ctPickList;
    if (!keyList_.empty() && imageList_) return TColumnEhType::ctKeyImageList;
    if (!keyList_.empty() && !pickList_.empty()) return TColumnEhType::ctKeyPickList;
    return TColumnEhType::ctCommon;
}

int TColumnEh::ImageIndexOf() const {
    TField* f = Field();
    if (!f) return notInKeyListIndex_;
    // The field's edit Text is compared exactly. A missing key, or no field at all, gives
    // NotInKeyListIndex.
    std::string key = f->Text();
    auto it = std::find(keyList_.begin(), keyList_.end(), key);
    return it != keyList_.end() ? static_cast<int>(it - keyList_.begin()) : notInKeyListIndex_;
}

std::string TColumnEh::DisplayText() const {
    TField* f = Field();
    // Key-image columns draw an image, so they have no text.
    if (!f || GetColumnType() == TColumnEhType::ctKeyImageList) return {};
    if (!keyList_.empty()) {
        std::string key = f->Text();
        auto it = std::find(keyList_.begin(), keyList_.end(), key);
        // When the key is missing, k equals the key list's size.
        int k = static_cast<int>(it - keyList_.begin());
        int count = static_cast<int>(pickList_.size());
        // Key and pick lists are parallel. Keys {"1","2"} with picks {"Yes","No"} and text "2"
        // show "No". A missing key or a short pick list falls to the NotInKeyListIndex entry, else
        // empty text.
        if (it != keyList_.end() && k < count) return pickList_[static_cast<std::size_t>(k)];
        if (notInKeyListIndex_ >= 0 && notInKeyListIndex_ < count)
            return pickList_[static_cast<std::size_t>(notInKeyListIndex_)];
        return {};
    }
    TDBGridEh* g = Grid();
    TFieldType t = f->DataType();
    // Memo fields show their whole text when the grid has DrawMemoText on.
    if (g && g->DrawMemoText() && (t == ftMemo || t == ftFmtMemo)) return f->AsString();
    if (displayFormat_.empty()) return f->DisplayText();
    if (f->IsNull()) return {};
    if (IsIntegerType(t) || IsFloatType(t)) return FormatFloatMask(displayFormat_, f->AsFloat());
    if (IsDateTimeType(t)) {
        // A text kept in a date column that reads as no date: shown as it stands, as the report
        // prints it, rather than failing the grid, its print and its exports.
        const Variant v = f->AsVariant();
        return v.IsString() ? f->AsString() : FormatDateTimeMask(displayFormat_, v.ToDouble());
    }
    // A display format on any other field type shows nothing.
    return {};
}

TCheckBoxState TColumnEh::CheckState() const {
    TField* f = Field();
    if (!f) return TCheckBoxState::cbUnchecked;
    // A null value is grayed, boolean fields included.
    if (f->IsNull()) return TCheckBoxState::cbGrayed;
    if (f->DataType() == ftBoolean)
        return f->AsBoolean() ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked;
    std::string text = f->Text();
    // Non-boolean fields: text equal to the first key is checked, equal to the second is
    // unchecked, and anything else is grayed.
    if (!keyList_.empty() && text == keyList_[0]) return TCheckBoxState::cbChecked;
    if (keyList_.size() >= 2 && text == keyList_[1]) return TCheckBoxState::cbUnchecked;
    return TCheckBoxState::cbGrayed;
}

// ---- TDBGridColumnsEh -----------------------------------------------------------------------------

TColumnEh& TDBGridColumnsEh::Add() { return Insert(Count(), true); }

TColumnEh& TDBGridColumnsEh::Insert(int index, bool persistent) {
    auto col = std::make_unique<TColumnEh>(this, persistent);
    TColumnEh& ref = *col;
    // The position is clamped, so an index past the end appends.
    items_.insert(items_.begin() + std::clamp(index, 0, Count()), std::move(col));
    Changed();
    // The column object moved into the vector keeps its address, so the reference stays valid.
    return ref;
}

void TDBGridColumnsEh::Delete(int i) {
    // The extracted column is destroyed here, after the grid has been told of its removal.
    Extract(i);
    Changed();
}

std::unique_ptr<TColumnEh> TDBGridColumnsEh::Extract(int i) {
    auto it = items_.begin() + i;
    std::unique_ptr<TColumnEh> col = std::move(*it);
    items_.erase(it);
    // The grid is told after the column left the vector but while it is still alive.
    if (grid_) grid_->ColumnRemoved(col.get());
    return col;
}

void TDBGridColumnsEh::Clear() {
    BeginUpdate();
    while (!items_.empty()) Delete(Count() - 1);
    EndUpdate();
}

int TDBGridColumnsEh::IndexOf(const TColumnEh* c) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == c) return static_cast<int>(i);
    return -1;
}

// An empty collection is not customized.
bool TDBGridColumnsEh::Customized() const { return !items_.empty() && items_.front()->Persistent(); }

void TDBGridColumnsEh::Move(int from, int to) {
    // Equal or out-of-range indexes are silently ignored.
    if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count()) return;
    auto col = std::move(items_[static_cast<std::size_t>(from)]);
    items_.erase(items_.begin() + from);
    // to counts positions in the final order: moving 0 to 2 in [A,B,C] gives [B,C,A].
    items_.insert(items_.begin() + to, std::move(col));
    Changed();
}

void TDBGridColumnsEh::SaveToFile(const std::string& fileName) const {
    WriteFileAtomic(fileName, WriteColumnSet(*this));
}

void TDBGridColumnsEh::LoadFromFile(const std::string& fileName) {
    // The existence check comes first so a missing file raises an Error naming it.
    if (!FileExists(fileName)) throw Error("Cannot open file \"" + fileName + "\". No such file or directory");
    ReadColumnSet(ReadFileBytes(fileName), *this);
}

void TDBGridColumnsEh::TakeColumnsOf(TDBGridColumnsEh& other) {
    BeginUpdate();
    while (Count() > 0) Delete(Count() - 1);
    for (auto& col : other.items_) {
        // The moved columns switch owner and drop their fields, so they resolve again against this
        // grid's dataset.
        col->owner_ = this;
        col->field_ = nullptr;
        items_.push_back(std::move(col));
    }
    other.items_.clear();
    // Syncing after the owner change registers the sum items in this grid's sum list.
    for (auto& col : items_) col->SyncFooterSums();
    // The marker states came from the other collection, so the grid rebuilds its sorted-column
    // list.
    if (grid_) grid_->RebuildSortMarkedColumns();
    Changed();
    EndUpdate();
}

void TDBGridColumnsEh::BeginUpdate() {
    // The counter rises even without a grid, so Updating() still holds.
    ++updateCount_;
    if (!grid_) return;
    grid_->BeginLayout();
    grid_->SumList().SumCollection().BeginUpdate();
}

void TDBGridColumnsEh::EndUpdate() {
    if (updateCount_ > 0) --updateCount_;
    if (!grid_) return;
    // The sum collection is closed before the layout, the reverse of BeginUpdate.
    grid_->SumList().SumCollection().EndUpdate();
    grid_->EndLayout();
}

void TDBGridColumnsEh::Changed() {
    if (grid_) grid_->LayoutChanged();
}

} // namespace vantaro
