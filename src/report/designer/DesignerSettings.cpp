/*
 * Reads and writes the designer's grid, window, font, inspector and toolbar options through
 * UserSettings, each group under a key that Key builds from the application title. Load fills
 * every field and falls back to a default when a value is missing. Window positions and sizes that
 * were never stored stay empty optionals, and the save methods write them only when present. Save
 * covers the main form, inspector, field list and toolbars. The editor placement and editor fonts
 * are read by Load but written only by SaveEditorPlacement and SaveEditorFonts.
 */
#include "report/designer/DesignerSettings.h"

#include "platform/UserSettings.h"

#include <algorithm>

namespace vantaro {

namespace {

// These are the toolbar names Load looks for. A toolbar is taken in only when it has a stored
// isVisible value.
const char* const kToolbars[] = {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Panel6"};

} // namespace

std::string TfrDesignerSettings::Key(const std::string& appTitle, const std::string& group)
{
    // The fixed prefix, the title and the group are joined with backslashes, so groups can nest,
    // as in "Form\\TfrDesignerForm".
    return "Software\\Tarvo\\" + appTitle + "\\" + group;
}

void TfrDesignerSettings::Load(const UserSettings& s, const std::string& app)
{
    const std::string form = Key(app, "Form\\TfrDesignerForm");
    GridSize = s.ReadInteger(form, "GridSize", 4);
    // A stored 0 falls back to 4; negative values are kept as read.
    if (GridSize == 0) GridSize = 4;
    GridAlign = s.ReadBool(form, "GridAlign", true);
    GridShow = s.ReadBool(form, "GridShow", true);
    // Out-of-range unit values are clamped into 0 to 2.
    Units = std::clamp(s.ReadInteger(form, "Units", 0), 0, 2);
    GrayButtons = s.ReadBool(form, "GrayButtons", false);
    EditAfterInsert = s.ReadBool(form, "EditAfterInsert", true);
    Selection = s.ReadInteger(form, "Selection", 1);
    PagePosition = s.ReadInteger(form, "PagePosition", 5);
    BandTitles = s.ReadBool(form, "BandTitles", true);
    LocalizedPropNames = s.ReadBool(form, "LocalizedPropNames", false);
    UnlimitedHeight = s.ReadBool(form, "UnlimitedHeight", false);
    // This helper tells an unstored value apart from a stored 0 by returning nullopt when the
    // value is absent.
    auto optional = [&](const char* name) -> std::optional<int> {
        if (!s.ValueExists(form, name)) return std::nullopt;
        return s.ReadInteger(form, name, 0);
    };
    X = optional("XPosition");
    Y = optional("YPosition");
    Width = optional("Width");
    Height = optional("Height");
    Maximized = s.ReadBool(form, "Maximized", true);
    TextFontName = s.ReadString(form, "TextFontName", "Arial");
    TextFontSize = s.ReadInteger(form, "TextFontSize", 10);
    ScriptFontName = s.ReadString(form, "ScriptFontName", "Courier New");
    ScriptFontSize = s.ReadInteger(form, "ScriptFontSize", 10);
    UseDefaultFont = s.ReadBool(form, "UseDefaultFont", true);
    SplitterPos = s.ReadInteger(form, "SplitterPos", 100);
    const std::string insp = Key(app, "Form\\TfrInspForm");
    // The inspector split is never read below 20.
    InspSplitPos = std::max(20, s.ReadInteger(insp, "SplitPos", 75));
    InspVisible = s.ReadBool(insp, "isVisible", true);
    InsFieldsVisible = s.ReadBool(Key(app, "Form\\TfrInsFieldsForm"), "isVisible", true);
    const std::string editor = Key(app, "Form\\TfrEditorForm");
    auto editorValue = [&](const char* name) -> std::optional<int> {
        if (!s.ValueExists(editor, name)) return std::nullopt;
        return s.ReadInteger(editor, name, 0);
    };
    EditorX = editorValue("XPosition");
    EditorY = editorValue("YPosition");
    EditorWidth = editorValue("Width");
    EditorHeight = editorValue("Height");
    EditorMaximized = s.ReadBool(editor, "Maximized", true);
    // The map is emptied first, so after loading it holds only the toolbars found stored.
    Toolbars.clear();
    for (const char* name : kToolbars) {
        const std::string key = Key(app, std::string("ToolBar\\") + name);
        if (!s.ValueExists(key, "isVisible")) continue;
        TfrToolbarPlace p;
        p.IsFloat = s.ReadBool(key, "isFloat", false);
        p.IsVisible = s.ReadBool(key, "isVisible", true);
        p.X = s.ReadInteger(key, "XPosition", 0);
        p.Y = s.ReadInteger(key, "YPosition", 0);
        p.Width = s.ReadInteger(key, "Width", 0);
        p.Height = s.ReadInteger(key, "Height", 0);
        p.DockName = s.ReadString(key, "DockName", "");
        Toolbars[name] = p;
    }
}

void TfrDesignerSettings::Save(UserSettings& s, const std::string& app) const
{
    const std::string form = Key(app, "Form\\TfrDesignerForm");
    s.WriteInteger(form, "GridSize", GridSize);
    s.WriteBool(form, "GridAlign", GridAlign);
    s.WriteBool(form, "GridShow", GridShow);
    s.WriteInteger(form, "Units", Units);
    s.WriteBool(form, "GrayButtons", GrayButtons);
    s.WriteBool(form, "EditAfterInsert", EditAfterInsert);
    s.WriteInteger(form, "Selection", Selection);
    s.WriteInteger(form, "PagePosition", PagePosition);
    s.WriteBool(form, "BandTitles", BandTitles);
    s.WriteBool(form, "LocalizedPropNames", LocalizedPropNames);
    s.WriteBool(form, "UnlimitedHeight", UnlimitedHeight);
    // Placement values read as absent are not written, so nothing is stored for them.
    if (X) s.WriteInteger(form, "XPosition", *X);
    if (Y) s.WriteInteger(form, "YPosition", *Y);
    if (Width) s.WriteInteger(form, "Width", *Width);
    if (Height) s.WriteInteger(form, "Height", *Height);
    s.WriteBool(form, "Maximized", Maximized);
    s.WriteInteger(form, "SplitterPos", SplitterPos);
    const std::string insp = Key(app, "Form\\TfrInspForm");
    s.WriteInteger(insp, "SplitPos", InspSplitPos);
    s.WriteBool(insp, "isVisible", InspVisible);
    s.WriteBool(Key(app, "Form\\TfrInsFieldsForm"), "isVisible", InsFieldsVisible);
    // Every toolbar in the map is written under its own ToolBar key, named by its map key.
    for (const auto& [name, p] : Toolbars) {
        const std::string key = Key(app, "ToolBar\\" + name);
        s.WriteBool(key, "isFloat", p.IsFloat);
        s.WriteBool(key, "isVisible", p.IsVisible);
        s.WriteInteger(key, "XPosition", p.X);
        s.WriteInteger(key, "YPosition", p.Y);
        s.WriteInteger(key, "Width", p.Width);
        s.WriteInteger(key, "Height", p.Height);
        s.WriteString(key, "DockName", p.DockName);
    }
}

void TfrDesignerSettings::SaveEditorPlacement(UserSettings& s, const std::string& app) const
{
    const std::string editor = Key(app, "Form\\TfrEditorForm");
    if (EditorX) s.WriteInteger(editor, "XPosition", *EditorX);
    if (EditorY) s.WriteInteger(editor, "YPosition", *EditorY);
    if (EditorWidth) s.WriteInteger(editor, "Width", *EditorWidth);
    if (EditorHeight) s.WriteInteger(editor, "Height", *EditorHeight);
    s.WriteBool(editor, "Maximized", EditorMaximized);
    // SplitterPos is written here as well as in Save, under the designer form's key.
    s.WriteInteger(Key(app, "Form\\TfrDesignerForm"), "SplitterPos", SplitterPos);
}

void TfrDesignerSettings::SaveEditorFonts(UserSettings& s, const std::string& app) const
{
    const std::string form = Key(app, "Form\\TfrDesignerForm");
    // The editor's text and script fonts are written only here, not by Save.
    s.WriteString(form, "TextFontName", TextFontName);
    s.WriteInteger(form, "TextFontSize", TextFontSize);
    s.WriteString(form, "ScriptFontName", ScriptFontName);
    s.WriteInteger(form, "ScriptFontSize", ScriptFontSize);
    s.WriteBool(form, "UseDefaultFont", UseDefaultFont);
}

} // namespace vantaro
