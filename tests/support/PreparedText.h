// What prepared pages show: every text object with its page, its place and its text, read back from
// the pages' streams the way the preview reads them.
#pragma once

#include "report/engine/MemoLayout.h"
#include "report/engine/Report.h"
#include "report/engine/Views.h"

#include <string>
#include <vector>

namespace vantaro::test {

struct ShownText {
    int page = 0;
    int left = 0, top = 0, width = 0, height = 0;
    std::string text; // the lines joined with "|"
    int frame = 0;    // FrameTyp
    Color fill = 0;   // FillColor
    std::string cls;  // the object's class name
    std::vector<std::string> lines; // its text lines, paragraph marks removed, empty lines left out
};

// Every object of every prepared page (text objects, lines, pictures ...), in the order written.
inline std::vector<ShownText> PreparedObjects(TfrEMFPages& pages)
{
    std::vector<ShownText> out;
    for (std::size_t i = 0; i < pages.Count(); ++i) {
        TfrPage& page = pages.LoadObjects(i);
        for (const auto& v : page.Objects) {
            ShownText s{static_cast<int>(i), v->Left, v->Top, v->Width, v->Height, {}, v->FrameTyp, v->FillColor,
                        v->ClassName(), {}};
            for (const std::string& l : v->Memo) {
                std::string line;
                for (char c : l)
                    if (c != kParagraphEnd)
                        line += c;
                if (line.empty())
                    continue;
                if (!s.lines.empty())
                    s.text += "|";
                s.text += line;
                s.lines.push_back(std::move(line));
            }
            out.push_back(std::move(s));
        }
        pages.FreeObjects(i);
    }
    return out;
}

inline std::vector<ShownText> PreparedObjects(TfrReport& report) { return PreparedObjects(report.EMFPages); }

// Just the text objects.
inline std::vector<ShownText> PreparedTexts(TfrEMFPages& pages)
{
    std::vector<ShownText> out;
    for (ShownText& s : PreparedObjects(pages))
        if (s.cls == "TfrMemoView")
            out.push_back(std::move(s));
    return out;
}

inline std::vector<ShownText> PreparedTexts(TfrReport& report) { return PreparedTexts(report.EMFPages); }

// Just the texts, in the order they were written.
inline std::vector<std::string> PreparedLines(TfrEMFPages& pages)
{
    std::vector<std::string> out;
    for (const ShownText& s : PreparedTexts(pages))
        out.push_back(s.text);
    return out;
}

inline std::vector<std::string> PreparedLines(TfrReport& report) { return PreparedLines(report.EMFPages); }

inline std::vector<ShownText> StartingWith(const std::vector<ShownText>& shown, const std::string& prefix)
{
    std::vector<ShownText> out;
    for (const ShownText& s : shown)
        if (s.text.rfind(prefix, 0) == 0)
            out.push_back(s);
    return out;
}

inline const ShownText* FindText(const std::vector<ShownText>& shown, const std::string& text)
{
    for (const ShownText& s : shown)
        if (s.text == text)
            return &s;
    return nullptr;
}

} // namespace vantaro::test
