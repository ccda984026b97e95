// The designer's persisted options: read from and written to the per-user settings under
// "Software\Tarvo\" + application title, one subkey per form and toolbar, values as strings.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vantaro {

class UserSettings;

struct TfrToolbarPlace {
    bool IsFloat = false;
    bool IsVisible = true;
    int X = 0, Y = 0, Width = 0, Height = 0;
    std::string DockName;
};

struct TfrDesignerSettings {
    int GridSize = 4;
    bool GridAlign = true;
    bool GridShow = true;
    int Units = 0;
    bool GrayButtons = false;
    bool EditAfterInsert = true;
    int Selection = 1;
    int PagePosition = 5;
    bool BandTitles = true;
    bool LocalizedPropNames = false;
    bool UnlimitedHeight = false;
    std::optional<int> X, Y, Width, Height;  // absent: the window's current bounds
    bool Maximized = true;
    std::string TextFontName = "Arial";
    int TextFontSize = 10;
    std::string ScriptFontName = "Courier New";
    int ScriptFontSize = 10;
    bool UseDefaultFont = true;
    int SplitterPos = 100;
    int InspSplitPos = 75;
    bool InspVisible = true;
    bool InsFieldsVisible = true;
    std::optional<int> EditorX, EditorY, EditorWidth, EditorHeight;  // text and script editor placement
    bool EditorMaximized = true;
    std::map<std::string, TfrToolbarPlace> Toolbars;  // by toolbar name, only those stored

    // The key of a form's or toolbar's group.
    static std::string Key(const std::string& appTitle, const std::string& group);
    void Load(const UserSettings& store, const std::string& appTitle);
    void Save(UserSettings& store, const std::string& appTitle) const;
    // The editor fonts alone (written when the options dialog closes with OK).
    // The text and script editor's placement and splitter (written when the editor closes).
    void SaveEditorPlacement(UserSettings& store, const std::string& appTitle) const;
    void SaveEditorFonts(UserSettings& store, const std::string& appTitle) const;
};

} // namespace vantaro
