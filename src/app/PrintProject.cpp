/*
 * Builds, stores and applies print projects: the dialog defaults, a project path kept inside the
 * given folder, a sorted list of saved projects, and INI saving and loading keyed by the section
 * names in kPrintLabelNames and kPrintMarginNames. Before a loaded project is printed,
 * CheckPrintProject refuses bad margins and trims overlong captions. TransferPrintSettings then
 * copies texts, fonts, margins, the colour option and the orientation onto the grid print
 * component, turning bracketed macros into their "&" form. Font sizes move between pixel heights
 * and points at 96 pixels per inch.
 */
#include "app/PrintProject.h"

#include "base/Colors.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "base/TextOps.h"
#include "base/Variant.h"
#include "grid/DBGridEh.h"
#include "gridprint/PrintDBGridEh.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vantaro {

namespace {

// Builds a label font from a pixel height: height holds the pixels negated, and size holds the
// matching points at 96 per inch. For example, 19 px gives lround(14.25) = 14 pt and 16 px gives
// 12 pt.
Font LabelFont(const char* face, int pixels, bool bold) {
    Font f;
    f.name = face;
    f.height = -pixels;
    f.size = static_cast<int>(std::lround(pixels * 72.0 / 96.0));
    f.bold = bold;
    f.charset = 134;
    return f;
}

// Points of a label font (the file stores points).
int FontPoints(const Font& f) {
    // A nonzero height wins over size, whatever its sign, so height -19 saves as 14 points. A
    // height of 0 means size already holds points, which is how LoadPrintProject and
    // SetGridFontSizes leave it.
    if (f.height != 0) return static_cast<int>(std::lround(std::abs(f.height) * 72.0 / 96.0));
    return f.size;
}

} // namespace

TPrintProject DefaultPrintProject() {
    TPrintProject p;
    // The three title labels are bold at 19 px, and the footer and before/after-table labels are
    // plain at 16 px. Only two captions get text; the rest stay empty.
    for (int i : {plTitleCenter, plTitleLeft, plTitleRight}) p.Labels[i].LabelFont = LabelFont("宋体", 19, true);
    for (int i : {plFootsCenter, plFootsLeft, plFootsRight, plGridBefore, plGridAfter})
        p.Labels[i].LabelFont = LabelFont("宋体", 16, false);
    p.Labels[plTitleCenter].Caption = "标题中间文字";
    // The footer centre carries the page macro, which FooterCenterText makes live when printing.
    p.Labels[plFootsCenter].Caption = "第[Page]页";
    return p;
}

std::string PrintProjectPath(const std::string& folder, const std::string& name) {
    const std::string n = Trim(name);
    if (n.empty()) throw Error("方案名称不能为空");
    if (n.find_first_of("/\\") != std::string::npos)
        throw Error("方案名称“" + n + "”不能含有 / 或 \\：方案只能保存在程序目录中");
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F) throw Error("方案名称不能含有控制字符");
    // Refuses "." and "..", and any name that starts with "..". A ".." later in the name passes,
    // because separators are already refused, so it cannot climb out of the folder.
    if (n == "." || n == ".." || n.find("..") == 0) throw Error("方案名称“" + n + "”不能以“..”开头");
    std::string file = n;
    // Appends ".ps" unless the name is longer than three bytes and ends in ".ps" in any case. So
    // "a.PS" stays, "x" becomes "x.ps", and ".ps" alone becomes ".ps.ps".
    if (!(file.size() > 3 && SameText(file.substr(file.size() - 3), ".ps"))) file += ".ps";
    // The 255-byte limit is checked after the extension is added.
    if (file.size() > 255) throw Error("方案名称太长");
    return (std::filesystem::path(folder) / file).string();
}

std::vector<std::string> ListPrintProjects(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code overload, a missing or unreadable folder gives an empty list instead of
    // throwing. A name must be longer than its extension, so a file called just ".ps" is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 3 && SameText(name.substr(name.size() - 3), ".ps") && entry.is_regular_file(ec))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    return names;
}

// Writes each label's caption, point size, face and colour under its kPrintLabelNames section,
// then each margin text, then the two checkboxes. Boldness is not written, so a load keeps the
// current weight. Nothing reaches disk until Save.
void SavePrintProject(const std::string& path, const TPrintProject& p) {
    IniFile ini(path);
    for (std::size_t i = 0; i < kPrintLabelNames.size(); ++i) {
        const TPrintLabelSetting& l = p.Labels[i];
        ini.WriteString(kPrintLabelNames[i], "caption", l.Caption);
        // Going through FontPoints makes a default font, which holds a pixel height, save in
        // points.
        ini.WriteInteger(kPrintLabelNames[i], "fontsize", FontPoints(l.LabelFont));
        ini.WriteString(kPrintLabelNames[i], "fontname", l.LabelFont.name);
        ini.WriteString(kPrintLabelNames[i], "fontcolor", ColorToString(l.LabelFont.color));
    }
    for (std::size_t i = 0; i < kPrintMarginNames.size(); ++i) ini.WriteString(kPrintMarginNames[i], "text", p.Margins[i]);
    ini.WriteBool("c_usecolor", "checked", p.UseColor);
    ini.WriteBool("c_landscape", "checked", p.Landscape);
    ini.Save();
}

// Starts from `current`, so a font size, face or margin the file lacks keeps its current value.
// Captions and colours are always overwritten: empty or black when missing.
TPrintProject LoadPrintProject(const std::string& path, const TPrintProject& current) {
    if (!FileExists(path)) throw Error("打印方案文件不存在：" + path);
    const IniFile ini(path);
    TPrintProject p = current;
    for (std::size_t i = 0; i < kPrintLabelNames.size(); ++i) {
        const char* s = kPrintLabelNames[i];
        TPrintLabelSetting& l = p.Labels[i];
        l.Caption = ini.ReadString(s, "caption");
        const int size = ini.ReadInteger(s, "fontsize", 0);
        // Sizes beyond any sheet are as unreadable as missing ones.
        if (size > 0 && size <= 400) {
            // Clearing height makes size the value FontPoints saves back. A stored size of 0 or
            // 500, for example, keeps the current font.
            l.LabelFont.size = size;
            l.LabelFont.height = 0;
        }
        const std::string face = ini.ReadString(s, "fontname");
        if (!face.empty()) l.LabelFont.name = face;
        Color c = clBlack;
        // An unparsable colour falls back to black, not to the current colour.
        if (!TryStringToColor(ini.ReadString(s, "fontcolor", "clblack"), c)) c = clBlack;
        l.LabelFont.color = c;
    }
    for (std::size_t i = 0; i < kPrintMarginNames.size(); ++i)
        if (ini.ValueExists(kPrintMarginNames[i], "text")) p.Margins[i] = ini.ReadString(kPrintMarginNames[i], "text");
    // Unlike the fonts, the colour option falls back to false when missing, not to the current
    // value.
    p.UseColor = ini.ReadBool("c_usecolor", "checked", false);
    // Projects saved before pages could be turned print upright.
    p.Landscape = ini.ReadBool("c_landscape", "checked", false);
    return p;
}

// Parses each margin with ParseMargin and stops at the first bad one. Its Error is rewrapped with
// `where`, the section name and the typed text. Zero is allowed.
void CheckPrintMargins(const TPrintProject& project, const std::string& where) {
    for (std::size_t i = 0; i < kPrintMarginNames.size(); ++i) {
        const std::string named = where + "中的边距 " + kPrintMarginNames[i] + "=“" + project.Margins[i] + "”";
        std::int64_t margin = 0;
        try {
            margin = ParseMargin(project.Margins[i]);
        } catch (const Error& e) {
            throw Error(named + "不是数字：" + e.what());
        }
        if (margin < 0) throw Error(named + "是负数：边距不能小于 0");
    }
}

std::vector<std::string> CheckPrintProject(TPrintProject& project, const std::string& path) {
    // Margins are checked first, so a bad margin throws before any caption is cut.
    CheckPrintMargins(project, "打印方案“" + path + "”");
    return CapPrintCaptions(project, path);
}

std::vector<std::string> CapPrintCaptions(TPrintProject& project, const std::string& path) {
    std::vector<std::string> notices;
    for (std::size_t i = 0; i < kPrintLabelNames.size(); ++i) {
        std::string& caption = project.Labels[i].Caption;
        if (caption.size() <= kMaxPrintCaption) continue;
        const std::size_t length = caption.size();
        // Cut at a character's start, so a Chinese character is not halved.
        std::size_t cut = kMaxPrintCaption;
        while (cut > 0 && (static_cast<unsigned char>(caption[cut]) & 0xC0) == 0x80) --cut;
        caption.resize(cut);
        // The notice gives the original length and the bytes kept.
        notices.push_back("打印方案“" + path + "”中 " + kPrintLabelNames[i] + " 的文字有 " + std::to_string(length) +
                          " 字节，只打印前 " + std::to_string(cut) + " 字节");
    }
    return notices;
}

// Walks the bytes, comparing the upper-cased copy at each position with every macro. A match
// copies the original spelling, preceded by "&" unless one already stands before it. So "第[Page]页"
// becomes "第&[Page]页", while "&[Date]" stays. Unmatched bytes are copied one at a time.
std::string LivePrintMacros(const std::string& labelText) {
    static const char* const kMacros[] = {"[PAGES]", "[PAGE]", "[SHORTDATE]", "[DATE]", "[LONGDATE]", "[TIME]"};
    std::string out;
    const std::string upper = UpperCase(labelText);
    for (std::size_t i = 0; i < labelText.size();) {
        bool matched = false;
        for (const char* m : kMacros) {
            const std::string macro = m;
            if (upper.compare(i, macro.size(), macro) == 0) {
                // A macro at the very start always gets an "&".
                if (i == 0 || labelText[i - 1] != '&') out += '&';
                out.append(labelText, i, macro.size());
                i += macro.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += labelText[i++];
    }
    return out;
}

std::string FooterCenterText(const std::string& labelText) {
    const std::string upper = UpperCase(labelText);
    // Without a page macro the caption's own text is dropped, and only the page number prints:
    // "共计" prints as "&[page]".
    const bool page = upper.find("[PAGE]") != std::string::npos || upper.find("[PAGES]") != std::string::npos;
    return page ? LivePrintMacros(labelText) : std::string("&[page]");
}

// The header takes the title-centre font and the footer takes the footer-centre font. The other
// labels' fonts are not passed on, and the before/after-table texts keep their macros unconverted.
// A margin ParseMargin cannot read throws after the texts are already set.
void TransferPrintSettings(const TPrintProject& p, TPrintDBGridEh& print) {
    // "[Date]", "[Page]" and the other macros typed in any of the six texts print their values.
    print.PageHeader.CenterText = LivePrintMacros(p.Labels[plTitleCenter].Caption);
    print.PageHeader.Font = p.Labels[plTitleCenter].LabelFont;
    print.PageHeader.LeftText = LivePrintMacros(p.Labels[plTitleLeft].Caption);
    print.PageHeader.RightText = LivePrintMacros(p.Labels[plTitleRight].Caption);
    print.PageFooter.Font = p.Labels[plFootsCenter].LabelFont;
    print.PageFooter.CenterText = FooterCenterText(p.Labels[plFootsCenter].Caption);
    print.PageFooter.LeftText = LivePrintMacros(p.Labels[plFootsLeft].Caption);
    print.PageFooter.RightText = LivePrintMacros(p.Labels[plFootsRight].Caption);
    print.BeforeGridText = p.Labels[plGridBefore].Caption;
    print.AfterGridText = p.Labels[plGridAfter].Caption;
    print.Page.LeftMargin = ParseMargin(p.Margins[pmLeft]);
    print.Page.RightMargin = ParseMargin(p.Margins[pmRight]);
    print.Page.TopMargin = ParseMargin(p.Margins[pmTop]);
    print.Page.BottomMargin = ParseMargin(p.Margins[pmBottom]);
    if (p.UseColor) print.Options.Include(pghColored);
    else print.Options.Exclude(pghColored);
    // Landscape becomes orientation 1, portrait 0.
    print.Orientation = p.Landscape ? 1 : 0;
}

void SetGridFontSizes(TDBGridEh& grid, int points) {
    // Keeps every other attribute of the grid's current font, and clears height so that size
    // governs.
    auto sized = [points](Font f) {
        f.size = points;
        f.height = 0;
        return f;
    };
    grid.SetFont(sized(grid.Font()));
    grid.SetTitleFont(sized(grid.TitleFont()));
    grid.SetFooterFont(sized(grid.FooterFont()));
}

} // namespace vantaro
