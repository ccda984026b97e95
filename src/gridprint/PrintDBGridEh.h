// TPrintDBGridEh: prints a TDBGridEh as pages: the printed columns split into pages across, their
// titles (one level or many) and the table title repeated on every page, the rows of the dataset (or
// of the grid's selection), the footer rows totalled over the printed rows, the page header and
// footer with their text macros, and texts before and after the table. It draws on a TVirtualPrinter.
#pragma once

#include "grid/GridTypes.h"
#include "platform/Canvas.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vantaro {

class TDBGridEh;
class TVirtualPrinter;

// pghReadableColWidths: the columns fitted to their printed texts rather than taken from the screen
// (figures whole, text columns shared out and set on two lines or a little smaller before they are
// shortened, sheets across repeating the key columns); see PrintColumnFit.h.
enum TPrintDBGridEhOption : std::uint8_t {
    pghFitGridToPageWidth, pghColored, pghRowAutoStretch, pghFitingByColWidths, pghOptimalColWidths,
    pghReadableColWidths
};
using TPrintDBGridEhOptions = EnumSet<TPrintDBGridEhOption>;

enum class TMeasureUnits : std::uint8_t { MM, Inches };

// Page margins as fixed-point decimals (value x 10000), in centimetres (MM) or inches.
struct TPageParams {
    std::int64_t BottomMargin = 20000;
    std::int64_t LeftMargin = 20000;
    std::int64_t RightMargin = 20000;
    std::int64_t TopMargin = 20000;
    bool operator==(const TPageParams&) const = default;
};

enum class TPageColontitleLineType : std::uint8_t { pcltNon, pcltSingleLine, pcltDoubleLine };

// The text block at the top or bottom of every page. Texts may hold several lines and macros.
struct TPageColontitle {
    std::string CenterText;
    std::string LeftText;
    std::string RightText;
    vantaro::Font Font;
    TPageColontitleLineType LineType = TPageColontitleLineType::pcltNon;
    bool operator==(const TPageColontitle&) const = default;
};

// The values the text macros stand for.
struct TPrintMacroValues {
    std::string ShortDate;
    std::string LongDate;
    std::string Time;
    int Pages = 1;
};

// Replaces "&[Page]", "&[ShortDate]", "&[Date]", "&[LongDate]", "&[Time]" and "&[Pages]" in any letter
// case; an occurrence written with a doubled "&" ("&&[Page]") stays as it is.
std::string ApplyPrintMacros(const std::string& text, int page, const TPrintMacroValues& values);

// Today's values (the page count as given).
TPrintMacroValues CurrentMacroValues(int pages);

// A margin typed as decimal text, as the fixed-point value (x 10000, rounded); the conversion error
// ("'x' is not a valid floating point value") when it is not a number.
std::int64_t ParseMargin(const std::string& text);
// The fixed-point margin as decimal text ("2", "1.5").
std::string MarginText(std::int64_t value);

class TPrintDBGridEh {
public:
    TPrintDBGridEh();

    TDBGridEh* DBGridEh() const { return grid_; }
    void SetDBGridEh(TDBGridEh* grid) { grid_ = grid; }

    TPrintDBGridEhOptions Options;
    TPageParams Page;
    TPageColontitle PageHeader;
    TPageColontitle PageFooter;
    // When not empty, every printed font takes this face (keeping size, style and colour).
    std::string PrintFontName;
    // Table title above the column titles, on every page.
    std::string Title;
    // The sheet's orientation the pages are laid out on (0 portrait, 1 landscape); -1 leaves the
    // preview's sheet as it is. Preview() turns the sheet before it records the pages.
    int Orientation = -1;
    // Texts printed before and after the table (plain text; line breaks kept, long lines wrapped).
    std::string BeforeGridText;
    std::string AfterGridText;

    TMeasureUnits Units() const { return units_; }
    // Changing the unit converts the four margins.
    void SetUnits(TMeasureUnits units);
    // Sets the unit without converting (loading stored settings).
    void LoadUnits(TMeasureUnits units) { units_ = units; }

    std::function<void()> OnBeforePrint;
    std::function<void()> OnAfterPrint;
    // Replaces the preview's default printer-setup action (this component's setup dialog, then a new
    // preview).
    std::function<void()> OnPrinterSetupDialog;

    // One print job onto the target. Does nothing (beyond OnBeforePrint) without a grid bound to an
    // open dataset. Leaves the dataset on the record it was on.
    void PrintTo(TVirtualPrinter& target);

    // Records the pages into the shared preview window and shows it.
    void Preview();
    // The component's own setup dialog: margins, fitting options, print font. True on OK.
    bool PrinterSetupDialog();

    // Pages of the last job (the counting pass's result when "&[Pages]" was used, else the pages
    // begun).
    int LastPageCount() const { return lastPageCount_; }

private:
    TDBGridEh* grid_ = nullptr;
    TMeasureUnits units_ = TMeasureUnits::MM;
    int lastPageCount_ = 0;
};

} // namespace vantaro
