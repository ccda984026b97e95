// Option sets, enumerations and small records shared by the grid's column model, layout and painting.
#pragma once

#include "base/Colors.h"
#include "db/Field.h"
#include "platform/Canvas.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vantaro {

// A set of enumeration values held as bits (the enumerations below count from 0).
template <typename E>
class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> items) {
        for (E e : items) bits_ |= Bit(e);
    }
    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr EnumSet& Include(E e) { bits_ |= Bit(e); return *this; }
    constexpr EnumSet& Exclude(E e) { bits_ &= ~Bit(e); return *this; }
    constexpr bool IsEmpty() const { return bits_ == 0; }
    constexpr std::uint32_t Bits() const { return bits_; }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    static constexpr std::uint32_t Bit(E e) { return std::uint32_t{1} << static_cast<unsigned>(e); }
    std::uint32_t bits_ = 0;
};

enum TDBGridOption : std::uint8_t {
    dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
    dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect
};
using TDBGridOptions = EnumSet<TDBGridOption>;

enum TDBGridEhOption : std::uint8_t {
    dghFixed3D, dghFrozen3D, dghFooter3D, dghData3D, dghResizeWholeRightPart, dghHighlightFocus,
    dghClearSelection, dghFitRowHeightToText, dghAutoSortMarking, dghMultiSortMarking, dghEnterAsTab,
    dghTraceColSizing, dghIncSearch, dghPreferIncSearch, dghRowHighlight
};
using TDBGridEhOptions = EnumSet<TDBGridEhOption>;

enum TAllowedOperationEh : std::uint8_t { alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh };
using TDBGridEhAllowedOperations = EnumSet<TAllowedOperationEh>;

enum TEditActionEh : std::uint8_t { geaCutEh, geaCopyEh, geaPasteEh, geaDeleteEh, geaSelectAllEh };
using TDBGridEhEditActions = EnumSet<TEditActionEh>;

// What the user's selection holds: nothing, rows (by bookmark), a cell rectangle, columns, everything.
enum TDBGridEhSelectionType : std::uint8_t { gstNon, gstRecordBookmarks, gstRectangle, gstColumns, gstAll };
using TDBGridEhAllowedSelections = EnumSet<TDBGridEhSelectionType>;

// What a footer cell shows.
enum class TFooterValueType : std::uint8_t { fvtNon, fvtSum, fvtAvg, fvtCount, fvtFieldValue, fvtStaticText };

// Vertical placement used by the text writer.
enum class TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };

enum class TTextOrientationEh : std::uint8_t { tohHorizontal, tohVertical };
enum class TSortMarkerEh : std::uint8_t { smNoneEh, smDownEh, smUpEh };
enum class TColumnButtonStyle : std::uint8_t { cbsAuto, cbsEllipsis, cbsNone, cbsUpDown, cbsDropDown };

// How a column shows its value, decided by TColumnEh::GetColumnType.
enum class TColumnEhType : std::uint8_t { ctCommon, ctPickList, ctLookupField, ctKeyImageList, ctKeyPickList,
                                          ctCheckboxes };

enum class TCheckBoxState : std::uint8_t { cbUnchecked, cbChecked, cbGrayed };

// State of a painted cell.
enum TGridDrawStateItem : std::uint8_t { gdSelected, gdFocused, gdFixed };
using TGridDrawState = EnumSet<TGridDrawStateItem>;


class TColumnEh;

// Ordered list of columns (borrowed pointers), as the visible-column list and selections use it.
using TColumnsEhList = std::vector<TColumnEh*>;

// Parameters of one data cell handed to the cell-parameter handlers before painting.
struct TColCellParamsEh {
    int Col = 0;
    int Row = 0;
    TGridDrawState State;
    Font CellFont;
    Color Background = clWindow;
    TAlignment Alignment = taLeftJustify;
    int ImageIndex = -1;
    std::string Text;
    TCheckBoxState CheckState = TCheckBoxState::cbUnchecked;
    bool ReadOnly = true;
};

} // namespace vantaro
