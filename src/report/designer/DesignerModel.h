// The designer's editing model without widgets: the current page and its selection, the tools and the
// insertion of objects and bands, hit testing, mouse and keyboard moves and resizes with grid snapping,
// alignment and size operations, the property toolbars' commands, the process-wide clipboard, undo and
// redo, page operations, z-order and the per-object restrictions. The designer window forwards mouse and
// key events here and asks the model what to draw.
#pragma once

#include "platform/Canvas.h"
#include "report/engine/Report.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantaro {

enum TfrDesignerTool { dtSelect, dtText, dtBand, dtPicture, dtSubReport, dtLine };

// Undo entry kinds.
enum TfrUndoAction { acInsert = 0, acDelete = 1, acEdit = 2, acZOrder = 3 };

inline constexpr int kUndoLimit = 100;

struct TfrUndoObject {
    int ObjectId = 0;
    int Position = 0;
    std::string Copy;  // the object as written by frWriteObjectCopy; empty for insert and reorder entries
};

struct TfrUndoRec {
    TfrUndoAction Action = acInsert;
    int Page = 0;
    std::vector<TfrUndoObject> Objects;
};

// Properties that new objects receive; the toolbars update them.
struct TfrNewObjectDefaults {
    int FrameTyp = frftNone;
    float LineWidth = 2.0f;   // frame width of new lines
    float FrameWidth = 1.0f;  // frame width of other objects
    Color FrameColor = 0;
    Color FillColor = clNone;
    int FrameStyle = psSolid;
    std::string FontName = "宋体";
    int FontSize = 10;
    Color FontColor = 0;
    int FontStyle = 0;  // stored encoding: bit 0 italic, 1 bold, 2 underline, 3 strike
    int FontCharset = 1;
    int Alignment = 0;
};

// What the "插入字段" dialog hands over: a dataset and some of its fields by their shown names (in
// list order), and how to place them.
struct TfrFieldInsertion {
    std::string Dataset;
    std::vector<std::string> Fields;
    bool Vertical = false;  // "垂向(&V)"; otherwise "水平(&H)"
    bool Headers = false;   // "包含头(&I)"
    bool Bands = false;     // "包含带区(&B)"
};

// A field as its dataset describes it: display width in characters and display label.
struct TfrFieldLook {
    int Width = 0;
    std::string Label;
};

struct TfrKeyMods {
    bool Shift = false, Ctrl = false, Alt = false;
};

enum class TfrArrow { Left, Right, Up, Down };

// The ten alignment operations in the palette's order.
enum class TfrAlign {
    Lefts, HCenters, HCenterInWindow, HSpaceEqually, Rights,
    Tops, VCenters, VCenterInWindow, VSpaceEqually, Bottoms
};

// Handle positions of a single selected object (0 = none).
enum TfrHandle { hNone, hTopLeft, hTop, hTopRight, hRight, hBottomRight, hBottom, hBottomLeft, hLeft };

// One object as the clipboard and the undo buffer keep it: type code, class name (engine string) and the
// body its SaveToStream writes.
std::string frWriteObjectCopy(TfrView& view);
// A new object from such a copy (a fresh ObjectId); throws StreamError on damaged data.
std::unique_ptr<TfrView> frReadObjectCopy(std::string_view copy);

// The designer's clipboard: process-wide, survives the designer window.
std::vector<std::string>& frClipboard();

// Whether a band kind may occur more than once on a page (band-kind dialog).
bool BandKindRepeats(int kind);
// The name prefix of a new band of that kind: its display name without its first blank, the character
// after the blank upper-cased.
std::string BandNamePrefix(int kind);

class TfrDesignerModel {
public:
    explicit TfrDesignerModel(TfrReport& report);

    TfrReport& Report() { return report_; }

    // Asked of the window; unset hooks take the answers a test wants: no dialogs, "yes".
    // Band-kind dialog: enabled kinds 0..21 in, the chosen kind out; false = cancelled.
    std::function<bool(const std::vector<bool>& enabled, int& kind)> ChooseBandKind;
    // Page options dialog for a page just added; false = cancelled.
    std::function<bool(TfrPage& page)> EditPageOptions;
    // A Yes/No question (text, title).
    std::function<bool(const std::string& text, const std::string& title)> Confirm;
    // An error message (text, title).
    std::function<void(const std::string& text, const std::string& title)> ShowMessage;
    // Opens the editor of an object (after insertion with EditAfterInsert, Enter, double-click).
    std::function<void(TfrView& view)> ShowEditor;
    // Called after every change of the document, the selection or the current page.
    std::function<void()> OnChanged;

    // Options (persisted by the window).
    int GridSize = 4;
    bool GridShow = true;
    bool GridAlign = true;
    int Units = 0;
    bool EditAfterInsert = true;
    TfrNewObjectDefaults Defaults;
    // Scroll offset of the page view, for pasting into the visible part.
    Point ScrollOffset;

    bool Modified = false;

    // ---- pages ----
    int CurPage() const { return curPage_; }
    TfrPage& Page() const;
    void SetCurPage(int index);
    void AddPage();
    void AddDialogPage();
    // Asks, then removes the current page (or empties the only one).
    void DeletePage();
    void MovePage(int from, int to);
    // Called after the report was loaded or replaced: page 1, empty buffers, nothing selected.
    void ResetDocument();
    // Whether some sub-report object points at the page.
    bool IsSubReportPage(int index) const;

    // ---- selection ----
    std::vector<TfrView*> Selection() const;
    int SelNum() const;
    // The current object when exactly one is selected.
    TfrView* CurrentObject() const;
    void SelectAll();
    void ClearSelection();
    void SelectOnly(TfrView* view);
    void SetSelected(TfrView* view, bool on);

    // ---- tools and mouse (page coordinates in design pixels) ----
    TfrDesignerTool Tool() const { return tool_; }
    // With sticky the tool stays after an insertion (chosen with Shift held).
    void SetTool(TfrDesignerTool tool, bool sticky = false);
    TfrView* ObjectAt(Point p) const;
    TfrHandle HandleAt(Point p) const;
    void MouseDown(Point p, TfrKeyMods mods);
    void MouseMove(Point p, TfrKeyMods mods);
    void MouseUp(Point p, TfrKeyMods mods);
    // Esc: select tool, cancel a drag, clear the selection.
    void Escape();
    bool Dragging() const { return drag_ != Drag::None; }
    // The rubber band or the insertion rectangle while one is dragged.
    std::optional<Rect> DragRect() const;

    // ---- insertion ----
    // Inserts an object of the tool's kind in the rectangle (page coordinates); an empty rectangle at a
    // point gives the default size. Returns the new object or null when nothing was inserted.
    TfrView* Insert(TfrDesignerTool tool, Rect r);
    // Inserts a band of the given kind (no dialog).
    TfrBandView* InsertBand(int kind, Rect r);
    std::vector<bool> EnabledBandKinds() const;
    // A field dragged from the field window: the outline of the text object it would give at the
    // mouse point (top-left 4 pixels above and left, on the grid), and the drop, which inserts it with
    // the text "[" + reference + "]" and makes the select tool current again.
    Rect FieldDropRect(Point p) const;
    TfrView* InsertField(Point p, const std::string& reference);
    Point DefaultTextSize() const;
    // Inserts several fields of one dataset at the page's top-left margin, side by side or one under
    // the other, with header texts and bands when asked; the new objects end up selected, under one
    // insertion entry. `look` finds a field by its own name (nothing when the dataset has no such
    // field); `bandSource` is the report dataset the data band is bound to. Nothing on a dialog page.
    std::vector<TfrView*> InsertFields(const TfrFieldInsertion& in,
                                       const std::function<std::optional<TfrFieldLook>(const std::string&)>& look,
                                       const std::string& bandSource);

    // ---- keyboard ----
    void ArrowKey(TfrArrow arrow, TfrKeyMods mods);
    TfrView* NearestObject(TfrArrow arrow) const;

    // ---- editing operations ----
    void Delete();
    void Cut();
    void Copy();
    void Paste();
    void BringToFront();
    void SendToBack();
    void FitToGrid();
    void Align(TfrAlign op);
    // Edits the object: sub-report switches page, bands and others through ShowEditor; restriction 4 stops.
    void EditObject(TfrView* view);

    // Property toolbar commands on the selection (not bands, not restricted by bit 8).
    void ToggleFrameLine(int bit);
    void SetFrameLines(int bits);
    void SetFrameWidth(float width);
    void SetFrameColor(Color color);
    void SetFillColor(Color color);
    void SetFrameStyle(int style);
    void SetFontName(const std::string& name);
    void SetFontSize(int size);
    void SetFontColor(Color color);
    // bit of the stored style: 1 italic, 2 bold, 4 underline.
    void ToggleFontStyle(int bit);
    void SetHAlign(int align);  // 0 left, 1 right, 2 centre, 3 justify
    void ToggleRotate();
    void SetVAlign(int bits);   // 0 top, 8 middle, 16 bottom
    // The inspector's property change on every selected object; false when refused (a taken name).
    // Sizes (kind bit 128) arrive in the
    // designer's units (pixels on dialog pages); a value the object refuses throws and leaves no entry.
    bool SetProperty(const std::string& name, const Variant& value);
    // Several properties of the selection under one undo entry (the font dialog's name, size, style ...).
    bool SetProperties(const std::vector<std::pair<std::string, Variant>>& values);
    // A property of the current page (the inspector with nothing selected); sizes in the designer's
    // units. Page properties keep no undo entries.
    void SetPageProperty(const std::string& name, const Variant& value);
    // Records a change entry for the selection, then runs f on each selected object (dialogs use it).
    void ChangeSelection(const std::function<void(TfrView&)>& f);

    // ---- undo ----
    void AddUndo(TfrUndoAction action);
    void Undo();
    void Redo();
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    int UndoCount() const { return static_cast<int>(undo_.size()); }
    int RedoCount() const { return static_cast<int>(redo_.size()); }
    void ClearUndo();

    // Bands first (overlay first of all, vertical cross bands last among them), other objects after.
    void RestoreBandOrder();
    // Restores the band order, recording a reorder entry when it moved anything.
    void EnsureBandOrder();

    // Unit conversions for the status bar and the inspector.
    std::string UnitName() const;
    std::string FormatUnits(int pixels) const;
    int ParseUnits(double value) const;
    // The status bar's texts: position, size, and the current object's line.
    std::string StatusPosition() const;
    std::string StatusSize() const;
    std::string StatusObject() const;

private:
    enum class Drag { None, Move, Resize, Scale, Edge, Rubber, Insert };

    void Changed();
    void Touch();
    void InsertUndo(TfrUndoAction action, const std::vector<TfrView*>& objects);
    void Push(std::deque<TfrUndoRec>& buffer, TfrUndoRec rec);
    TfrUndoRec Inverse(const TfrUndoRec& rec);
    void Apply(const TfrUndoRec& rec);
    int FindById(int id) const;
    void ApplyDefaults(TfrView& v, bool line);
    void Place(TfrView* v);  // unique name, defaults done by the caller: select alone, undo, editor
    bool Editable(const TfrView& v) const { return !(v.Restrictions & frrfDontModify); }
    static bool Movable(const TfrView& v) { return !(v.Restrictions & frrfDontMove); }
    static bool Sizable(const TfrView& v) { return !(v.Restrictions & frrfDontSize); }
    void ApplyProperty(const std::function<void(TfrView&)>& f, bool textOnly, bool bands = false);
    int Snap(int v) const;
    Rect SelectionBounds() const;
    void DeleteObjects(bool record);
    void RecordDeletable();
    void ResizeBy(TfrView& v, TfrHandle h, int dx, int dy);
    void MoveSelection(int dx, int dy);

    TfrReport& report_;
    int curPage_ = 0;
    TfrDesignerTool tool_ = dtSelect;
    bool stickyTool_ = false;
    int referenceId_ = 0;  // the object last clicked while it stays selected

    Drag drag_ = Drag::None;
    bool dragAlt_ = false;
    bool dragRecorded_ = false;
    Point dragStart_, dragLast_, dragNow_;
    TfrHandle dragHandle_ = hNone;
    Rect scaleBox_;
    std::vector<Rect> scaleOrig_;
    // The two objects whose shared edge is dragged, by id: an undo or a deletion during the drag
    // replaces or removes them.
    int edgeLeftId_ = 0;
    int edgeRightId_ = 0;
    // The band pressed on, whose contents join the selection when the drag starts moving.
    int carryBandId_ = 0;

    std::deque<TfrUndoRec> undo_, redo_;
};

} // namespace vantaro
