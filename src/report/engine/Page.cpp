/*
 * Holds one design page: its paper, taken from the report session's printer, plus margins resolved
 * into layout edges, columns, dialog-form settings, a script and the owned objects in paint order.
 * Every paper change goes through ChangePaper, so size, dimensions, orientation and printable-area
 * metrics are the values the printer accepted. Properties are looked up by upper-cased name. Page
 * width and height convert between tenths of a millimetre and design pixels at 3.6 pixels per
 * millimetre. TfrPages owns a report's page list and keeps each page's Report pointer aimed at
 * that report.
 */
#include "report/engine/Page.h"
#include "report/engine/Session.h"
#include "base/TextOps.h"

#include "base/Rounding.h"
#include "report/engine/Printer.h"
#include "report/engine/Report.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace vantaro {

namespace {
int Round(double v) { return static_cast<int>(RoundToInt64(v)); }
// Damaged templates can hold margins that overflow page arithmetic; edges saturate instead.
int Sat(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }
} // namespace

TfrPage::TfrPage(TfrReport* report, int size, int width, int height, int orientation, int bin) : Report(report) {
    ChangePaper(size, width, height, orientation, bin);
}

// Without margins the edge is 0. Otherwise a nonzero margin is used as given, and a zero margin
// means the printer's offset, so an exact zero margin cannot be requested.
int TfrPage::LeftEdge() const {
    if (!UseMargins) return 0;
    return Margins.left != 0 ? Margins.left : PrintAreaInfo.Ofx;
}

int TfrPage::TopEdge() const {
    if (!UseMargins) return 0;
    return Margins.top != 0 ? Margins.top : PrintAreaInfo.Ofy;
}

// Without margins this is the full page width Pgw. Otherwise it is Pgw less the right margin, or
// the printable area's right side (Ofx + Pw) when that margin is 0. For example, Pgw 2000 with a
// right margin of 50 gives 1950.
int TfrPage::RightEdge() const {
    if (!UseMargins) return PrintAreaInfo.Pgw;
    return Sat(Margins.right != 0 ? static_cast<long long>(PrintAreaInfo.Pgw) - Margins.right
                                  : static_cast<long long>(PrintAreaInfo.Ofx) + PrintAreaInfo.Pw);
}

int TfrPage::BottomEdge() const {
    if (!UseMargins) return PrintAreaInfo.Pgh;
    return Sat(Margins.bottom != 0 ? static_cast<long long>(PrintAreaInfo.Pgh) - Margins.bottom
                                   : static_cast<long long>(PrintAreaInfo.Ofy) + PrintAreaInfo.Ph);
}

// A count of 0 or less counts as one column. The gaps between columns are subtracted before
// dividing, and the division truncates. For example, edges 40 and 760 with 3 columns and a gap of
// 30 give (720 - 60) / 3 = 220.
int TfrPage::ColumnWidth() const {
    int count = ColumnCount <= 0 ? 1 : ColumnCount;
    return static_cast<int>((static_cast<long long>(RightEdge()) - LeftEdge() - static_cast<long long>(count - 1) * ColumnGap) / count);
}

// Paper sizes are in tenths of a millimetre. Dividing by 10 gives millimetres, and multiplying by
// 18/5 gives 3.6 pixels per millimetre, so 2100 becomes 756.
int TfrPage::PixelWidth() const { return Round(PaperWidth / 10.0 * 18 / 5); }
int TfrPage::PixelHeight() const { return Round(PaperHeight / 10.0 * 18 / 5); }

// The page back-pointer is set before the object is stored. The page keeps ownership, and the
// returned pointer lives as long as the object stays in Objects.
TfrView* TfrPage::Add(std::unique_ptr<TfrView> view) {
    view->ParentPage = this;
    Objects.push_back(std::move(view));
    return Objects.back().get();
}

// An index past the end is ignored. Erasing destroys the object.
void TfrPage::Delete(std::size_t index) {
    if (index < Objects.size()) Objects.erase(Objects.begin() + static_cast<long>(index));
}

// Objects are matched by pointer identity, not by name.
int TfrPage::IndexOf(const TfrView* view) const {
    for (std::size_t i = 0; i < Objects.size(); ++i)
        if (Objects[i].get() == view) return static_cast<int>(i);
    return -1;
}

// Both sides are upper-cased before comparing. With duplicate names, the earliest object in
// Objects wins.
TfrView* TfrPage::FindObject(const std::string& name) const {
    std::string u = UpperCase(name);
    for (const auto& o : Objects)
        if (UpperCase(o->Name) == u) return o.get();
    return nullptr;
}

// Non-band objects, the view itself and vertical bands are skipped. A band holds the view when the
// view's Top lies in [band Top, band Top + Height), and the sum is taken in long long so it cannot
// overflow. The first matching band in Objects order is returned.
TfrBandView* TfrPage::BandAt(const TfrView* view) const {
    for (const auto& o : Objects) {
        if (o->TypeCode != gtBand || o.get() == view) continue;
        auto* b = static_cast<TfrBandView*>(o.get());
        if (IsVerticalBand(b->BandType())) continue;
        if (view->Top >= b->Top && view->Top < static_cast<long long>(b->Top) + b->Height) return b;
    }
    return nullptr;
}

// If the printer rejects the requested paper with an Error, the request is retried as custom paper
// with the given width and height and the default bin. An error from that retry propagates. The
// page then copies back whatever the printer settled on.
void TfrPage::ChangePaper(int size, int width, int height, int orientation, int bin) {
    TfrPrinter& printer = ReportSession(Report).Printer;
    try {
        printer.SetPrinterInfo(size, width, height, orientation, bin, false);
    } catch (const Error&) {
        printer.SetPrinterInfo(kCustomPaper, width, height, orientation, -1, false);
    }
    Size = printer.PaperSize;
    PaperWidth = printer.PaperWidth;
    PaperHeight = printer.PaperHeight;
    Orientation = static_cast<std::uint8_t>(printer.Orientation);
    // The printer keeps no bin when the request matched its paper already; the page's own request
    // decides, with -1 and 0xFFFF both meaning the default source.
    Bin = (bin == -1 || bin == 0xFFFF) ? 0xFFFF : bin;
    // Refreshes the printable-area metrics that the edge and size functions read.
    printer.FillPrnInfo(PrintAreaInfo);
}

// On dialog pages, LEFT, TOP, WIDTH and HEIGHT set the form's geometry. On report pages, WIDTH and
// HEIGHT resize the paper while LEFT and TOP change nothing. Unknown names are ignored.
void TfrPage::SetProperty(const std::string& name, const Variant& value) {
    std::string n = UpperCase(name);
    bool dialog = PageType == ptDialog;
    if (n == "NAME") Name = value.ToString();
    else if (n == "TYPE") PageType = static_cast<std::uint8_t>(value.ToInt());
    else if (n == "VISIBLE") Visible = value.ToBool();
    else if (n == "BORDERSTYLE") BorderStyle = static_cast<std::uint8_t>(value.ToInt());
    else if (n == "CAPTION") Caption = value.ToString();
    else if (n == "COLOR") DialogColor = static_cast<Color>(value.ToInt64() & 0xFFFFFFFF);
    else if (n == "POSITION") Position = static_cast<std::uint8_t>(value.ToInt());
    else if (dialog && n == "LEFT") DialogLeft = value.ToInt();
    else if (dialog && n == "TOP") DialogTop = value.ToInt();
    else if (dialog && n == "WIDTH") DialogWidth = value.ToInt();
    else if (dialog && n == "HEIGHT") DialogHeight = value.ToInt();
    else if (n == "WIDTH" || n == "HEIGHT") {
        // Converts design pixels back to tenths of a millimetre, so 756 becomes 2100. A stored bin
        // of 0xFFFF is passed to ChangePaper as -1.
        int tenths = Round(value.ToInt() * 10.0 * 5 / 18);
        int w = n == "WIDTH" ? tenths : PaperWidth;
        int h = n == "HEIGHT" ? tenths : PaperHeight;
        ChangePaper(kCustomPaper, w, h, Orientation, Bin == 0xFFFF ? -1 : Bin);
    } else if (n == "SIZE") {
        ChangePaper(value.ToInt(), PaperWidth, PaperHeight, Orientation, Bin == 0xFFFF ? -1 : Bin);
    } else if (n == "ORIENTATION") {
        // Any nonzero value means landscape. When the orientation actually changes, width and
        // height are swapped so the same sheet is turned rather than resized.
        int o = value.ToInt() ? poLandscape : poPortrait;
        int w = PaperWidth, h = PaperHeight;
        if (o != Orientation) std::swap(w, h);
        ChangePaper(Size, w, h, o, Bin == 0xFFFF ? -1 : Bin);
    } else if (n == "LEFTMARGIN") Margins.left = value.ToInt();
    else if (n == "TOPMARGIN") Margins.top = value.ToInt();
    else if (n == "RIGHTMARGIN") Margins.right = value.ToInt();
    else if (n == "BOTTOMMARGIN") Margins.bottom = value.ToInt();
    else if (n == "PRINTTOPREVPAGE") PrintToPrevPage = value.ToBool();
    else if (n == "STRETCHTOPRINTABLE") UseMargins = !value.ToBool();
    else if (n == "COLUMNS") ColumnCount = value.ToInt();
    else if (n == "COLUMNGAP") ColumnGap = value.ToInt();
    else if (n == "ONBEFOREPRINT" || n == "ONACTIVATE") {
        Script.clear();
        std::string s = value.ToString(), cur;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\r' || s[i] == '\n') {
                Script.push_back(cur);
                cur.clear();
                if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            } else {
                cur += s[i];
            }
        }
        if (!s.empty()) Script.push_back(cur);
    }
}

// Report pages give WIDTH and HEIGHT in design pixels. While the session engine is preparing, the
// margin names return the resolved edges, which are coordinates rather than distances. Unknown
// names give Null.
Variant TfrPage::GetProperty(const std::string& name) const {
    std::string n = UpperCase(name);
    bool dialog = PageType == ptDialog;
    bool preparing = ReportSession(Report).Engine.Preparing;
    if (n == "NAME") return Name;
    if (n == "TYPE") return static_cast<int>(PageType);
    if (n == "VISIBLE") return Visible;
    if (n == "BORDERSTYLE") return static_cast<int>(BorderStyle);
    if (n == "CAPTION") return Caption;
    // The colour is reread as a signed 32-bit value, so a colour with its top bit set reads back
    // negative. SetProperty keeps the low 32 bits of the number it is given, so the value
    // round-trips.
    if (n == "COLOR") return static_cast<int>(static_cast<std::int32_t>(DialogColor));
    if (n == "POSITION") return static_cast<int>(Position);
    if (n == "LEFT") return dialog ? DialogLeft : 0;
    if (n == "TOP") return dialog ? DialogTop : 0;
    if (n == "WIDTH") return dialog ? DialogWidth : PixelWidth();
    if (n == "HEIGHT") return dialog ? DialogHeight : PixelHeight();
    if (n == "SIZE") return Size;
    if (n == "LEFTMARGIN") return preparing ? LeftEdge() : Margins.left;
    if (n == "TOPMARGIN") return preparing ? TopEdge() : Margins.top;
    if (n == "RIGHTMARGIN") return preparing ? RightEdge() : Margins.right;
    if (n == "BOTTOMMARGIN") return preparing ? BottomEdge() : Margins.bottom;
    if (n == "ORIENTATION") return static_cast<int>(Orientation);
    if (n == "PRINTTOPREVPAGE") return PrintToPrevPage;
    if (n == "STRETCHTOPRINTABLE") return !UseMargins;
    if (n == "COLUMNS") return ColumnCount;
    if (n == "COLUMNGAP") return ColumnGap;
    if (n == "COLUMNWIDTH") return ColumnWidth();
    return Variant::Null();
}

// The list is rebuilt from scratch, and its contents follow PageType at the time of the call.
// Dialog pages stop after their form properties. Report pages list the printer's paper names, each
// paired with its size code.
void TfrPage::DeclareProperties() {
    PropertyList.clear();
    AddEnumProperty("Type", {"ptReport", "ptDialog"}, {0, 1});
    AddProperty("Visible", frdtBoolean);
    if (PageType == ptDialog) {
        AddEnumProperty("BorderStyle", {"bsDialog", "bsSizeable"}, {bsDialog, bsSizeable});
        AddProperty("Caption", frdtString);
        AddProperty("Color", frdtColor);
        for (const char* p : {"Left", "Top", "Width", "Height"}) AddProperty(p, frdtSize);
        AddEnumProperty("Position", {"poDesigned", "poScreenCenter"}, {poDesigned, poScreenCenter});
        AddProperty("OnActivate", frdtString);
        return;
    }
    const TfrPrinter& printer = ReportSession(Report).Printer;
    std::vector<Variant> codes;
    for (int c : printer.PaperSizes) codes.emplace_back(c);
    AddEnumProperty("Size", printer.PaperNames, codes);
    for (const char* p : {"Width", "Height", "LeftMargin", "TopMargin", "RightMargin", "BottomMargin"})
        AddProperty(p, frdtSize);
    AddEnumProperty("Orientation", {"poPortrait", "poLandscape"}, {0, 1});
    AddProperty("PrintToPrevPage", frdtBoolean);
    AddProperty("StretchToPrintable", frdtBoolean);
    AddProperty("Columns", frdtInteger);
    AddProperty("ColumnWidth", frdtSize);
    AddProperty("ColumnGap", frdtSize);
    AddProperty("OnBeforePrint", frdtString);
}

void TfrPage::Draw(Canvas& canvas) {
    // Bands first so the objects they hold are painted over their strips.
    for (const auto& o : Objects)
        if (o->TypeCode == gtBand) o->Paint(canvas);
    // Each pass keeps the list order, so z-order holds among bands and among the other objects
    // separately.
    for (const auto& o : Objects)
        if (o->TypeCode != gtBand) o->Paint(canvas);
}

// If the printer's start paper is not a known paper, the page takes the printer's current paper
// dimensions instead.
TfrPage& TfrPages::Add() {
    TfrPrinter& printer = ReportSession(report_).Printer;
    const PaperInfo* info = FindPaper(printer.StartPaper);
    int w = info ? info->width : printer.PaperWidth;
    int h = info ? info->height : printer.PaperHeight;
    pages_.push_back(std::make_unique<TfrPage>(report_, printer.StartPaper, w, h, poPortrait, -1));
    return *pages_.back();
}

// After the exchange, every page's Report pointer is re-aimed at the list that now holds it.
void TfrPages::Swap(TfrPages& other) {
    pages_.swap(other.pages_);
    for (auto& p : pages_) p->Report = report_;
    for (auto& p : other.pages_) p->Report = other.report_;
}

void TfrPages::Delete(std::size_t index) {
    if (index < pages_.size()) pages_.erase(pages_.begin() + static_cast<long>(index));
}

// The target index refers to the list after the page has been removed. For example, moving index 0
// to 2 turns [A, B, C] into [B, C, A]. Indices out of range, or equal indices, do nothing.
void TfrPages::Move(std::size_t from, std::size_t to) {
    if (from >= pages_.size() || to >= pages_.size() || from == to) return;
    auto page = std::move(pages_[from]);
    pages_.erase(pages_.begin() + static_cast<long>(from));
    pages_.insert(pages_.begin() + static_cast<long>(to), std::move(page));
}

} // namespace vantaro
