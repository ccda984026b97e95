// A design page: paper, margins, columns, script and the report objects in z-order; and the page list.
#pragma once

#include "platform/Paper.h"
#include "report/engine/Views.h"

#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TfrReport;

inline constexpr int ptReport = 0, ptDialog = 1;
inline constexpr int poPortrait = 0, poLandscape = 1;
// Platform border-style codes of dialog pages, and dialog positions.
inline constexpr int bsSizeable = 2, bsDialog = 3;
inline constexpr int poDesigned = 0, poScreenCenter = 4;

// One recorded action of a sub-report page: print the band, or move its dataset to the first or
// next record.
struct TfrPlayAction {
    enum Code { Print = 0, First = 1, Next = 2 };
    TfrBand* Band = nullptr;
    int Action = Print;
};

class TfrPage : public TfrObject {
public:
    // A new page with the given paper, taken through the printer (ChangePaper).
    TfrPage(TfrReport* report, int size, int width, int height, int orientation, int bin = -1);

    TfrReport* Report;

    // Band engine state (filled during preparation only).
    bool Skip = false;
    bool Initialized = false;
    int CurrentColumn = 0, ColumnStartY = 0, ColumnOffsetX = 0;
    int CurY = 0, CurBottomY = 0;
    int PageNumber = 0;
    int BuildMode = 0;  // 0 print, 1 record the band actions (a sub-report page)
    std::vector<TfrPlayAction> PlayList;
    int PlayPosition = 0;
    TfrBand* PendingBand = nullptr;  // a band whose own sub-reports continue in the next round

    int Size = kPaperA4;
    int PaperWidth = 2100, PaperHeight = 2970;
    Rect Margins;  // left, top, right, bottom in design pixels; 0 = the printer's offset
    std::uint8_t Orientation = poPortrait;
    int Bin = -1;
    bool PrintToPrevPage = false;
    bool UseMargins = true;
    PrnInfo PrintAreaInfo;
    int ColumnCount = 0;  // 0 counts as 1
    int ColumnGap = 0;
    std::uint8_t PageType = ptReport;
    std::vector<std::unique_ptr<TfrView>> Objects;
    std::string Name;
    std::uint8_t BorderStyle = bsDialog;
    std::string Caption = "Form";
    Color DialogColor = clBtnFace;
    int DialogLeft = 220, DialogTop = 120, DialogWidth = 380, DialogHeight = 300;
    std::uint8_t Position = poScreenCenter;
    std::vector<std::string> Script;
    bool Visible = true;

    // Page edges used for layout (design pixels), by the margin rules.
    int LeftEdge() const;
    int TopEdge() const;
    int RightEdge() const;
    int BottomEdge() const;
    int ColumnWidth() const;
    // Paper size in design pixels by the 3.6 pixels per millimetre ratio.
    int PixelWidth() const;
    int PixelHeight() const;

    // Takes ownership; the object's page back-pointer is set. Returns the object.
    TfrView* Add(std::unique_ptr<TfrView> view);
    template <typename T>
    T* Add() { return static_cast<T*>(Add(std::make_unique<T>())); }
    void Delete(std::size_t index);
    int IndexOf(const TfrView* view) const;
    // First object whose name matches case-insensitively, or null.
    TfrView* FindObject(const std::string& name) const;
    // The band object whose strip holds the point's row (designer geometry), or null.
    TfrBandView* BandAt(const TfrView* view) const;

    void ChangePaper(int size, int width, int height, int orientation, int bin);

    void SetProperty(const std::string& name, const Variant& value) override;
    Variant GetProperty(const std::string& name) const override;
    void DeclareProperties() override;

    // Draws every object of the page in z-order (the designer's view of the page).
    void Draw(Canvas& canvas);
};

class TfrPages {
public:
    explicit TfrPages(TfrReport* report) : report_(report) {}
    std::size_t Count() const { return pages_.size(); }
    TfrPage& operator[](std::size_t i) const { return *pages_.at(i); }
    // A new page with the printer's start paper, portrait, default bin.
    TfrPage& Add();
    void Delete(std::size_t index);
    void Move(std::size_t from, std::size_t to);
    void Clear() { pages_.clear(); }
    // Exchanges the pages of two lists; each page then belongs to its new list's report.
    void Swap(TfrPages& other);
    auto begin() const { return pages_.begin(); }
    auto end() const { return pages_.end(); }

private:
    TfrReport* report_;
    std::vector<std::unique_ptr<TfrPage>> pages_;
};

} // namespace vantaro
