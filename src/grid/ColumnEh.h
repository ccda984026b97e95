// The grid's column model: a column shows one dataset field; its properties follow the field, the grid's
// font and colours until they are assigned, so a column that nobody touched tracks later changes.
#pragma once

#include "grid/GridTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TField;
class TDBGridEh;
class TDBGridColumnsEh;
class TColumnEh;
class TColumnFooterEh;
class TColumnFootersEh;

// A property value with an "assigned" flag: unassigned reads return a default computed at that moment.
template <typename T>
class Assignable {
public:
    bool Assigned() const { return assigned_; }
    const T& Stored() const { return value_; }
    template <typename Fn>
    T Get(Fn&& fallback) const { return assigned_ ? value_ : fallback(); }
    void Set(T v) { value_ = std::move(v); assigned_ = true; }
    void Reset() { value_ = T{}; assigned_ = false; }

private:
    T value_{};
    bool assigned_ = false;
};

// Grid-wide defaults that columns and titles fall back on.
struct TColumnTitleDefValuesEh {
    Assignable<TAlignment> Alignment;      // centre with multi-level titles, left otherwise
    Assignable<vantaro::Color> Color;      // the grid's FixedColor
    bool EndEllipsis = false;
    TTextOrientationEh Orientation = TTextOrientationEh::tohHorizontal;
    bool TitleButton = false;
    bool ToolTips = false;
};

struct TColumnDefValuesEh {
    TColumnTitleDefValuesEh Title;
    bool AlwaysShowEditButton = false;
    bool AutoDropDown = false;
    bool DblClickNextVal = false;
    bool DropDownShowTitles = false;
    bool DropDownSizing = false;
    bool EndEllipsis = false;
    bool ToolTips = false;
};

class TColumnTitleEh {
public:
    explicit TColumnTitleEh(TColumnEh* column) : column_(column) {}

    // The field's display name, else the column's FieldName.
    std::string Caption() const;
    void SetCaption(const std::string& v);
    TAlignment Alignment() const;
    void SetAlignment(TAlignment v);
    vantaro::Color Color() const;
    void SetColor(vantaro::Color v);
    // The grid's TitleFont until assigned.
    vantaro::Font Font() const;
    void SetFont(const vantaro::Font& v);
    bool EndEllipsis() const;
    void SetEndEllipsis(bool v);
    TTextOrientationEh Orientation() const;
    void SetOrientation(TTextOrientationEh v);
    bool TitleButton() const;
    void SetTitleButton(bool v);
    bool ToolTips() const;
    void SetToolTips(bool v);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    // Sort state; the marker rules of the sorted-column list live with the grid's sorting.
    TSortMarkerEh SortMarker() const { return sortMarker_; }
    void SetSortMarker(TSortMarkerEh v);
    int SortIndex() const { return sortIndex_; }
    void SetSortIndex(int v);

    bool CaptionAssigned() const { return caption_.Assigned(); }
    bool AlignmentAssigned() const { return alignment_.Assigned(); }
    bool ColorAssigned() const { return color_.Assigned(); }
    bool FontAssigned() const { return font_.Assigned(); }
    bool EndEllipsisAssigned() const { return endEllipsis_.Assigned(); }
    bool OrientationAssigned() const { return orientation_.Assigned(); }
    bool TitleButtonAssigned() const { return titleButton_.Assigned(); }
    bool ToolTipsAssigned() const { return toolTips_.Assigned(); }
    void RestoreDefaults();
    TColumnEh* Column() const { return column_; }

private:
    TColumnEh* column_;
    Assignable<std::string> caption_;
    Assignable<TAlignment> alignment_;
    Assignable<vantaro::Color> color_;
    Assignable<vantaro::Font> font_;
    Assignable<bool> endEllipsis_;
    Assignable<TTextOrientationEh> orientation_;
    Assignable<bool> titleButton_;
    Assignable<bool> toolTips_;
    std::string hint_;
    int imageIndex_ = -1;
    TSortMarkerEh sortMarker_ = TSortMarkerEh::smNoneEh;
    int sortIndex_ = 0;
};

class TColumnEh {
public:
    TColumnEh(TDBGridColumnsEh* owner, bool persistent);
    ~TColumnEh();
    TColumnEh(const TColumnEh&) = delete;
    TColumnEh& operator=(const TColumnEh&) = delete;

    TDBGridColumnsEh* Collection() const { return owner_; }
    TDBGridEh* Grid() const;
    // Position in the collection; setting it moves the column (display order follows).
    int Index() const;
    void SetIndex(int v);
    // Columns added through Add or loaded are persistent; the grid's default columns are not.
    bool Persistent() const { return persistent_; }

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& v);
    // The resolved field, looked up by FieldName while unresolved and the dataset is open.
    TField* Field() const;
    // Binds the field directly (the grid's default columns).
    void SetField(TField* f);

    TColumnTitleEh& Title() { return title_; }
    const TColumnTitleEh& Title() const { return title_; }

    int Width() const;
    // Stores the width limited by MaxWidth and MinWidth; -1, or the default width on an unassigned
    // width, keeps the width unassigned.
    void SetWidth(int w);
    int DefaultWidth() const;
    bool WidthAssigned() const { return width_.Assigned(); }

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    TAlignment Alignment() const;
    void SetAlignment(TAlignment v);
    vantaro::Color Color() const;
    void SetColor(vantaro::Color v);
    vantaro::Font Font() const;
    void SetFont(const vantaro::Font& v);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    bool Checkboxes() const;
    void SetCheckboxes(bool v);
    bool EndEllipsis() const;
    void SetEndEllipsis(bool v);
    bool ToolTips() const;
    void SetToolTips(bool v);

    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    const std::vector<std::string>& PickList() const { return pickList_; }
    void SetPickList(std::vector<std::string> v);
    const std::vector<std::string>& KeyList() const { return keyList_; }
    void SetKeyList(std::vector<std::string> v);
    int NotInKeyListIndex() const { return notInKeyListIndex_; }
    void SetNotInKeyListIndex(int v);
    // Images picked through KeyList (borrowed; the owner keeps them alive).
    const std::vector<Image>* ImageList() const { return imageList_; }
    void SetImageList(const std::vector<Image>* v);

    bool AutoFitColWidth() const { return autoFitColWidth_; }
    void SetAutoFitColWidth(bool v);
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int v);
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int v);
    int Tag = 0;

    bool AlignmentAssigned() const { return alignment_.Assigned(); }
    bool ColorAssigned() const { return color_.Assigned(); }
    bool FontAssigned() const { return font_.Assigned(); }
    bool ReadOnlyAssigned() const { return readOnly_.Assigned(); }
    bool CheckboxesAssigned() const { return checkboxes_.Assigned(); }
    bool EndEllipsisAssigned() const { return endEllipsis_.Assigned(); }
    bool ToolTipsAssigned() const { return toolTips_.Assigned(); }
    // Clears every assigned flag: the column follows its field and grid again.
    void RestoreDefaults();

    // Footers: Footers()[k] serves footer row k while k is below its count, Footer() the rows beyond.
    TColumnFooterEh& Footer() { return *footer_; }
    const TColumnFooterEh& Footer() const { return *footer_; }
    TColumnFootersEh& Footers() { return *footers_; }
    const TColumnFootersEh& Footers() const { return *footers_; }
    const TColumnFooterEh& UsedFooter(int row) const;
    // Brings the sum-list items of every footer in line (after the field name changed).
    void SyncFooterSums();

    TColumnEhType GetColumnType() const;
    // Text shown in a data cell for the dataset's current record.
    std::string DisplayText() const;
    TCheckBoxState CheckState() const;
    // KeyList position of the field's edit text, else NotInKeyListIndex.
    int ImageIndexOf() const;

    std::function<void(TColumnEh& column, TColCellParamsEh& params)> OnGetCellParams;

    // Grid internals: the column's field is forgotten when the dataset closes; the width the user last
    // spread by auto-fit is remembered here.
    void ClearField() { field_ = nullptr; }
    int designWidth_ = 0;
    // The width before a layout takes place (auto-fit restores it as the base of its distribution).
    void StoreWidthRaw(int w) { width_.Set(w); }

private:
    friend class TDBGridColumnsEh;
    void Changed(bool layout = true);

    TDBGridColumnsEh* owner_;
    bool persistent_;
    std::string fieldName_;
    mutable TField* field_ = nullptr;
    TColumnTitleEh title_;
    Assignable<int> width_;
    bool visible_ = true;
    Assignable<TAlignment> alignment_;
    Assignable<vantaro::Color> color_;
    Assignable<vantaro::Font> font_;
    Assignable<bool> readOnly_;
    Assignable<bool> checkboxes_;
    Assignable<bool> endEllipsis_;
    Assignable<bool> toolTips_;
    std::string displayFormat_;
    bool wordWrap_ = false;
    std::vector<std::string> pickList_;
    std::vector<std::string> keyList_;
    int notInKeyListIndex_ = -1;
    const std::vector<Image>* imageList_ = nullptr;
    bool autoFitColWidth_ = true;
    int minWidth_ = 0;
    int maxWidth_ = 0;
    std::unique_ptr<TColumnFooterEh> footer_;
    std::unique_ptr<TColumnFootersEh> footers_;
};

// The grid's column collection (the grid's columns are of this collection's item class).
class TDBGridColumnsEh {
public:
    explicit TDBGridColumnsEh(TDBGridEh* grid) : grid_(grid) {}

    TDBGridEh* Grid() const { return grid_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TColumnEh& operator[](int i) const { return *items_.at(static_cast<std::size_t>(i)); }
    TColumnEh& Items(int i) const { return (*this)[i]; }
    // Appends a persistent column.
    TColumnEh& Add();
    void Delete(int i);
    void Clear();
    int IndexOf(const TColumnEh* c) const;
    // True when the first column is persistent: the program chose the columns itself.
    bool Customized() const;

    // Defers the grid's layout until the outermost EndUpdate. Inside the bracket sort markers and
    // indexes are stored as they come, without the sorted-column list's upkeep.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }

    // Column-set files (the stream of ColumnSetFile.h), written atomically; loading replaces every
    // column by a persistent copy of the loaded ones. A missing or unreadable file, or bytes that are
    // not a column set, raise vantaro::Error with the columns unchanged.
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);
    // Replaces every column by the columns of other (which is left empty); the columns become this
    // collection's.
    void TakeColumnsOf(TDBGridColumnsEh& other);

    // Grid internals.
    TColumnEh& Insert(int index, bool persistent);
    void Move(int from, int to);
    std::unique_ptr<TColumnEh> Extract(int i);

private:
    void Changed();
    TDBGridEh* grid_;
    std::vector<std::unique_ptr<TColumnEh>> items_;
    int updateCount_ = 0;
};

} // namespace vantaro
