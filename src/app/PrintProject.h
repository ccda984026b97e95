// Print projects: the grid print setup dialog's texts, fonts, margins and colour option saved as an
// INI file "<name>.ps" in the program folder, and the transfer of those settings to the grid print
// component. No widgets: the dialog (Tdbgrideh_print) and the grid print command share it.
#pragma once

#include "platform/Canvas.h"

#include <array>
#include <string>
#include <vector>

namespace vantaro {

class TDBGridEh;
class TPrintDBGridEh;

// The dialog's labels in the order their sections are written.
enum TPrintLabel : int {
    plTitleCenter, plTitleLeft, plTitleRight, plFootsCenter, plFootsLeft, plFootsRight, plGridBefore, plGridAfter
};
inline constexpr std::array<const char*, 8> kPrintLabelNames{
    "L_TITLE_CENTER", "L_TITLE_LEFT", "L_TITLE_RIGHT", "L_FOOTS_CENTER",
    "L_FOOTS_LEFT",   "L_FOOTS_RIGHT", "L_GRIDE_BEFOR", "l_grid_after"};
// The margin edits in the order their sections are written.
enum TPrintMargin : int { pmLeft, pmRight, pmTop, pmBottom };
inline constexpr std::array<const char*, 4> kPrintMarginNames{"E_LEFT", "E_RIGHT", "E_TOP", "E_BOTTOM"};

struct TPrintLabelSetting {
    std::string Caption;
    Font LabelFont;
    bool operator==(const TPrintLabelSetting&) const = default;
};

struct TPrintProject {
    std::array<TPrintLabelSetting, 8> Labels;
    std::array<std::string, 4> Margins{"2", "2", "2", "2"};  // as typed, centimetres
    bool UseColor = false;                                   // c_usecolor
    bool Landscape = false;                                  // c_landscape: pages turned sideways
    bool operator==(const TPrintProject&) const = default;
};

// The dialog's settings when it is first opened.
TPrintProject DefaultPrintProject();

// The project file of a name typed or chosen by the user: folder + name (+ ".ps" unless the name
// already ends in it). vantaro::Error when the name is empty or could reach outside the folder (path
// separators, "..", control characters).
std::string PrintProjectPath(const std::string& folder, const std::string& name);

// "*.ps" entries of the folder, names with their extension, sorted ignoring letter case.
std::vector<std::string> ListPrintProjects(const std::string& folder);

// Writes every section and key (an existing file keeps its other lines), atomically.
void SavePrintProject(const std::string& path, const TPrintProject& project);

// Reads a project over `current`: texts and colours as the file has them (empty text and black when a
// key is missing); a font size or face, or a margin, that is missing or unreadable keeps the current
// one, so a damaged or foreign file loads what it can. vantaro::Error when the file does not exist or
// cannot be read (nothing changes).
TPrintProject LoadPrintProject(const std::string& path, const TPrintProject& current);

// The longest text, in bytes, a header, footer or the text before or after the table keeps: more
// than a sheet can show, and each is laid out on every page.
inline constexpr std::size_t kMaxPrintCaption = 4000;

// Refuses margins that are not numbers or are negative (a negative margin draws off the paper), with
// an Error that begins with `where` (the project file, or the dialog) and names the margin.
void CheckPrintMargins(const TPrintProject& project, const std::string& where);

// Checks a project read from `path` before it is printed: a margin that is not a number, or is
// negative, is refused with an Error naming the file and the margin; a text longer than kMaxPrintCaption is cut there and
// a notice naming the file and the text is returned for each one cut.
std::vector<std::string> CheckPrintProject(TPrintProject& project, const std::string& path);
// The second half of that check alone: the texts cut to kMaxPrintCaption, a notice for each one cut.
std::vector<std::string> CapPrintCaptions(TPrintProject& project, const std::string& path);

// A header or footer text as printed: the macros typed in brackets ("[Date]", "[Page]", "[Pages]",
// "[ShortDate]", "[LongDate]", "[Time]", any letter case) made live ("&[Date]"); one already written
// with "&" stays as it is.
std::string LivePrintMacros(const std::string& labelText);

// The footer centre as printed: the label's text with its page macros ("第[Page]页") made live, or
// the page number alone when the text has none.
std::string FooterCenterText(const std::string& labelText);

// Hands the settings to the print component: header and footer texts and fonts, the texts before and
// after the table, the margins (conversion error on one that is not a number: the ones before it are
// already set), the colour option and the orientation.
void TransferPrintSettings(const TPrintProject& project, TPrintDBGridEh& print);

// Sets the sizes of the grid's Font, TitleFont and FooterFont (points).
void SetGridFontSizes(TDBGridEh& grid, int points);

} // namespace vantaro
