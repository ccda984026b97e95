// The report object model: objects with properties by name, the view classes that sit on a page (text,
// picture, line, band, sub-report, dialog controls), their defaults, painting and stream bodies, and the
// type-code factory.
#pragma once

#include "base/Colors.h"
#include "base/Error.h"
#include "base/Variant.h"
#include "platform/Canvas.h"
#include "report/engine/Picture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class FrReader;
class FrWriter;
class TfrPage;
class TfrBand;
class TfrExportFilter;
class TfrSession;
struct TfrExportLine;
struct TfrExportObject;


// Frame edges.
inline constexpr int frftNone = 0, frftRight = 1, frftBottom = 2, frftLeft = 4, frftTop = 8;
// Frame pen styles.
inline constexpr int psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4, psDouble = 5;
// Band alignment.
inline constexpr int baNone = 0, baLeft = 1, baRight = 2, baCenter = 3, baWidth = 4, baBottom = 5, baTop = 6,
                     baRest = 7;
// Text alignment bits.
inline constexpr int frtaLeft = 0, frtaRight = 1, frtaCenter = 2, frtaVertical = 4, frtaMiddle = 8, frtaDown = 16;

// Object type codes.
inline constexpr int gtMemo = 0, gtPicture = 1, gtBand = 2, gtSubReport = 3, gtLine = 4, gtAddIn = 10;

// Common and class-specific flag bits.
inline constexpr int flStretched = 1, flWordWrap = 2, flWordBreak = 4, flAutoSize = 8, flTextOnly = 16,
                     flSuppressRepeated = 32, flHideZeros = 64, flUnderlines = 128, flRTLReading = 256;
inline constexpr int flPictCenter = 2, flPictRatio = 4;
inline constexpr int flBandNewPageAfter = 2, flBandPrintifSubsetEmpty = 4, flBandBreaked = 8,
                     flBandOnFirstPage = 16, flBandOnLastPage = 32, flBandRepeatHeader = 64,
                     flBandPrintChildIfInvisible = 128;
inline constexpr int flWantHook = 0x8000;

// Band kinds, stored in a band object's FrameTyp.
enum TfrBandType : int {
    btReportTitle, btReportSummary, btPageHeader, btPageFooter, btMasterHeader, btMasterData, btMasterFooter,
    btDetailHeader, btDetailData, btDetailFooter, btSubDetailHeader, btSubDetailData, btSubDetailFooter,
    btOverlay, btColumnHeader, btColumnFooter, btGroupHeader, btGroupFooter, btCrossHeader, btCrossData,
    btCrossFooter, btChild, btNone
};
inline constexpr int kBandKindCount = 23;
// Display name of a band kind ("报表标题" ...); "" outside 0..22.
const char* BandKindName(int kind);
// Vertical bands (cross header, data, footer).
inline bool IsVerticalBand(int kind) { return kind >= btCrossHeader && kind <= btCrossFooter; }

// What the band that printed an object on a prepared page is to the page: a page header (page and
// column headers, the overlay, a header repeated on a new page), a page footer (page and column
// footers) or the body. Unknown for pages of files written before it was kept.
inline constexpr std::uint8_t frpbUnknown = 0, frpbBody = 1, frpbHeader = 2, frpbFooter = 3;

// Designer restriction bits.
inline constexpr int frrfDontEditMemo = 1, frrfDontEditScript = 2, frrfDontEditContents = 4, frrfDontModify = 8,
                     frrfDontSize = 16, frrfDontMove = 32, frrfDontDelete = 64;

// Property kind words for the designer's inspector.
inline constexpr std::uint16_t frdtSimple = 0, frdtCondition = 1, frdtInteger = 2, frdtBoolean = 8,
                               frdtColor = 16, frdtEnum = 32, frdtHasEditor = 64, frdtSize = 128,
                               frdtFrameWidth = 132, frdtName = 257, frdtString = 320, frdtDataField = 321;

// Converts between the stored font style (bit 0 italic, bit 1 bold, bit 2 underline, bit 3 strike) and a font.
int FontStyleToStored(const Font& f);
void ApplyStoredFontStyle(Font& f, int stored);

// Whether the engine draws for the designer or for output; painting differs (placeholders, white fill).
enum class TfrDocMode { dmDesigning, dmPrinting };

// Engine state read by painting and property access: a session's (Session.h).
struct TfrEngineState {
    TfrDocMode DocMode = TfrDocMode::dmDesigning;
    bool Preparing = false;        // a report is being prepared
    bool FirstPassActive = false;  // first pass of a two-pass preparation: nothing is painted
    bool BandTitles = false;       // designer option: band captions on tabs above the bands
    // Turns a method argument into its value (the expression evaluator once it is connected); the
    // default takes the argument as it is.
    std::function<Variant(const Variant&)> Evaluate;
};
// The calling thread's session's (Session.h), for callers outside the engine.
TfrEngineState& frEngine();

struct TfrPropRec {
    std::string Name;  // at most 32 characters
    std::uint16_t Kind = 0;
    std::function<void()> Editor;
    std::vector<std::string> EnumNames;
    std::vector<Variant> EnumValues;
};

// A toggle or command of the designer's context menu.
struct TfrMenuItem {
    std::string Caption;  // "-" for a separator
    int Flag = 0;         // flag bit toggled by the item, 0 for commands
    bool Enabled = true;
};

class TfrObject {
public:
    virtual ~TfrObject() = default;
    // Unknown names are ignored on write and give Null on read; names are case-insensitive.
    virtual void SetProperty(const std::string& name, const Variant& value);
    virtual Variant GetProperty(const std::string& name) const;
    virtual Variant CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3);
    virtual void DeclareProperties();

    std::vector<TfrPropRec> PropertyList;
    const TfrPropRec* FindPropertyRec(const std::string& name) const;

protected:
    TfrPropRec& AddProperty(const std::string& name, std::uint16_t kind);
    void AddEnumProperty(const std::string& name, std::vector<std::string> names, std::vector<Variant> values);
};

class TfrView;

// Sets a view's PaintCanvas for the length of one Paint and clears it after.
class TfrPaintScope {
public:
    TfrPaintScope(TfrView& view, Canvas& canvas);
    ~TfrPaintScope();
    TfrPaintScope(const TfrPaintScope&) = delete;
    TfrPaintScope& operator=(const TfrPaintScope&) = delete;

private:
    TfrView& view_;
    Canvas* previous_;
};

class TfrView : public TfrObject {
public:
    TfrView();
    ~TfrView() override;

    // Runtime fields of painting and preparation.
    std::uint8_t DrawLater = 0;
    int SavedHeight = 0;
    int SavedLeft = 0, SavedTop = 0, SavedWidth = 0, SavedHeightGeom = 0, SavedGapX = 0, SavedGapY = 0;
    float SavedFrameWidth = 1.0f;
    std::string NamePrefix = "View";
    // The canvas of the Paint running now, null outside one: the canvas is the caller's and is gone
    // after it. Anything measured between paints (hit areas, sizes) measures on the session's canvas.
    Canvas* PaintCanvas = nullptr;
    // The session the view is drawn in when its drawer chose one (a prepared page drawn on another
    // thread); null: its report's (see Session()). Not owned.
    TfrSession* DrawSession = nullptr;
    Rect PaintRect;
    std::vector<std::string> ExpandedMemo;
    std::string BoundField;
    std::uint8_t WriteMode = 0;
    bool Selected = false;  // the designer's selection flag

    std::string Name;
    std::uint8_t TypeCode = gtAddIn;
    std::uint8_t StreamVersionHi = 2;
    std::uint8_t StreamVersionLo = 0;
    int ObjectId = 0;
    std::uint8_t Unplaced = 0;
    Rect HomeRect;
    double ScaleX = 1.0, ScaleY = 1.0;
    int OffsetX = 0, OffsetY = 0;
    bool Printing = false;

    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::uint16_t Flags = flStretched;
    std::uint16_t FrameTyp = frftNone;
    float FrameWidth = 1.0f;
    Color FrameColor = clBlack;
    std::uint16_t FrameStyle = psSolid;
    Color FillColor = clNone;
    std::int32_t Format;
    std::string FormatString;
    bool Visible = true;
    int GapX = 2, GapY = 1;
    std::uint8_t Restrictions = 0;
    std::string Tag;
    std::vector<std::string> Memo;
    std::vector<std::string> Script;
    std::uint8_t BandAlign = baNone;
    std::uint8_t PageBand = frpbUnknown;  // prepared pages: frpb*, set by the band engine
    TfrBand* Parent = nullptr;
    TfrPage* OwnerPage = nullptr;   // dialog pages: the page whose window holds the control
    TfrPage* ParentPage = nullptr;  // the design page that holds the object (set by TfrPage::Add)

    void SetBounds(int left, int top, int width, int height);
    // The session the view paints, measures and evaluates in: DrawSession when set, else the one its
    // report works in (ReportSession in Session.h).
    TfrSession& Session() const;
    // Name of the class for type code 10 objects and the stream.
    virtual std::string ClassName() const { return "TfrView"; }

    void SetProperty(const std::string& name, const Variant& value) override;
    Variant GetProperty(const std::string& name) const override;
    Variant CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3) override;
    void DeclareProperties() override;

    virtual void PaintBackground();
    virtual void PaintFrame();
    // Takes content from a database blob value (bytes as a string; Null clears).
    virtual void LoadFromBlob(const Variant& value);
    virtual void HookNotify(TfrView* view);
    virtual void AfterLoad();
    virtual void BeginPaint();
    virtual void EndPaint();
    virtual void Paint(Canvas& canvas) = 0;
    virtual void LoadFromStream(FrReader& r, int version);
    virtual void SaveToStream(FrWriter& w);
    virtual std::vector<TfrMenuItem> MenuItems() const;
    // Writes the object in its finished form into a prepared page: type code, class name for type 10,
    // and the body with WriteMode 1.
    virtual void WriteToPrepared(FrWriter& w);
    // The outline for hit testing, including the frame; enlarged by 10 pixels on every side when asked.
    virtual Rect ClipRegion(bool enlarged) const;
    // Hands the object (as it sits on a prepared page) to the export filter.
    virtual void Export(TfrExportFilter& filter);

    // Moves the object by its BandAlign within the page before it is painted.
    void ApplyBandAlign();
    // Generates NamePrefix + n, the first free among 1..10000 in the report (empty when none is free).
    void CreateUniqueName();

protected:
    // Paint helpers for descendants: the designer or printing state the view paints in.
    bool Designing() const;
    // A string-list property's methods (.ADD, .CLEAR ...) on list; true when name was one of them.
    bool ListMethod(const std::string& listName, std::vector<std::string>& list, const std::string& name,
                    const Variant& p1, const Variant& p2, Variant& result);
    Variant Eval(const Variant& v) const;
};

class TfrStretcheable : public TfrView {
public:
    std::uint8_t PaintMode = 0;  // 0 paint, 1 measure only, 2 paint the part of a split object
    virtual int CalcHeight() { return Height; }
    virtual int MinHeight() { return 1; }
    virtual int RemainHeight() { return 0; }
    Variant CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3) override;
};

class TfrMemoView : public TfrStretcheable {
public:
    TfrMemoView();
    std::string ClassName() const override { return "TfrMemoView"; }

    Font MemoFont;
    std::string LastText;
    std::uint8_t Prewrapped = 0, ClipLines = 0;
    int LineHeight = 0;
    int LinesShown = 0;
    std::uint8_t Measuring = 0;
    // Height of the text (width for rotated text) by the last wrap, gaps included; shared by all the
    // text objects of a thread (a report preparing on another thread has its own).
    static inline thread_local int TextHeight = 0;
    int Alignment = frtaLeft;
    int HighlightFontStyle = 2;  // stored encoding: bold
    Color HighlightFontColor = clBlack;
    Color HighlightFillColor = clWhite;
    std::string HighlightCondition;
    int LineSpacing = 2;
    int CharSpacing = 0;
    // The number behind the text when the whole text is one expression with a numeric value: exports
    // hold it in place of the rounded digits printed (kept on prepared pages).
    bool HasShownValue = false;
    double ShownValue = 0;

    void SetProperty(const std::string& name, const Variant& value) override;
    Variant GetProperty(const std::string& name) const override;
    Variant CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3) override;
    void DeclareProperties() override;
    void Paint(Canvas& canvas) override;
    void LoadFromStream(FrReader& r, int version) override;
    void SaveToStream(FrWriter& w) override;
    std::vector<TfrMenuItem> MenuItems() const override;
    void LoadFromBlob(const Variant& value) override;
    void WriteToPrepared(FrWriter& w) override;
    // Measures the text as drawing would and hands the object with each of its lines to the filter.
    void Export(TfrExportFilter& filter) override;

    // Fills ExpandedMemo from Memo: the report's OnBeforePrint, else every line with its bracketed
    // expressions replaced by their display text.
    void ExpandMemo();
    // One line with every bracketed expression replaced by its display text.
    std::string ExpandExpressions(const std::string& line);
    // Wraps ExpandedMemo at the unscaled size on the canvas; sets LineHeight and TextHeight.
    std::vector<std::string> WrapMemo(Canvas& measure);
    // Draws ExpandedMemo (wrapped lines) on PaintCanvas with the paint transform applied.
    void DrawMemo();
    int CalcHeight() override;
    int MinHeight() override;
    int RemainHeight() override;
    // The width the text needs in one line per source line, frame and gaps included.
    int AutoWidth();
    // Replaces font and fill by the highlight attributes when the condition holds (errors: no highlight).
    void ApplyHighlight();

private:
    int PixelFontHeight(double scale, bool truncate) const;
    // The font at scale 1 and unrotated: the one lines are wrapped and widths measured with.
    Font MeasuringFont() const;
    std::string measuredText_;  // the expanded text of the last CalcHeight (for Suppress)
    // While Measuring for an export: where the drawn lines go instead of the canvas.
    std::vector<TfrExportLine>* exportLines_ = nullptr;

    // A memo line split at its bracketed expressions, kept with the text it was split from: a line
    // that differs (a script changed the memo) is split again. Each piece is the literal text before
    // a bracket, then the bracket's expression and its inline format after " #", if any.
    struct ParsedLine {
        struct Piece {
            std::size_t literalBegin = 0, literalEnd = 0;
            std::string expr;
            std::string inlineFormat;
            bool hasInlineFormat = false;
        };
        std::string source;
        std::vector<Piece> pieces;
        std::size_t tailBegin = 0;  // the literal text after the last bracket
    };
    static void ParseLine(const std::string& line, ParsedLine& out);
    // Appends the line with every bracketed expression replaced by its display text.
    void ExpandParsed(const ParsedLine& line, std::string& out);
    // Kept between rows so that expanding a memo reuses the storage of the last one. Taken out while
    // in use, so that an expansion started from within an expression works on its own.
    std::vector<ParsedLine> parsedMemo_;
    std::vector<std::string> expandScratch_;
    std::string lineScratch_;
};

class TfrLineView : public TfrStretcheable {
public:
    TfrLineView();
    std::string ClassName() const override { return "TfrLineView"; }
    void Paint(Canvas& canvas) override;
    int CalcHeight() override { return Height; }
    int MinHeight() override { return 1; }
    int RemainHeight() override { return 0; }
    Rect ClipRegion(bool enlarged) const override;
    void Export(TfrExportFilter& filter) override;
};

class TfrBandView : public TfrView {
public:
    TfrBandView();
    std::string ClassName() const override { return "TfrBandView"; }

    std::string ChildBand;
    std::string Master;
    int Columns = 1;
    int ColumnWidth = 200;
    int ColumnGap = 20;
    int NewColumnAfter = 1;

    int BandType() const { return FrameTyp; }
    void SetBandType(int kind) { FrameTyp = static_cast<std::uint16_t>(kind & 0x7F); }

    void SetProperty(const std::string& name, const Variant& value) override;
    Variant GetProperty(const std::string& name) const override;
    void DeclareProperties() override;
    void Paint(Canvas& canvas) override;
    void LoadFromStream(FrReader& r, int version) override;
    void SaveToStream(FrWriter& w) override;
    std::vector<TfrMenuItem> MenuItems() const override;
    Rect ClipRegion(bool enlarged) const override;
    // The caption tab shown with the designer's BandTitles option.
    Rect TitleRect() const;
};

class TfrSubReportView : public TfrView {
public:
    TfrSubReportView();
    std::string ClassName() const override { return "TfrSubReportView"; }
    int SubPage = 0;
    void SetProperty(const std::string& name, const Variant& value) override;
    Variant GetProperty(const std::string& name) const override;
    void Paint(Canvas& canvas) override;
    void LoadFromStream(FrReader& r, int version) override;
    void SaveToStream(FrWriter& w) override;
};

class TfrPictureView : public TfrView {
public:
    TfrPictureView();
    std::string ClassName() const override { return "TfrPictureView"; }
    TfrPicture Picture;
    std::uint8_t BlobType = 0;  // 0 btBMP, 1 btJPG, 2 btICO, 3 btWMF

    void SetProperty(const std::string& name, const Variant& value) override;
    Variant GetProperty(const std::string& name) const override;
    Variant CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3) override;
    void DeclareProperties() override;
    void Paint(Canvas& canvas) override;
    void LoadFromStream(FrReader& r, int version) override;
    void SaveToStream(FrWriter& w) override;
    std::vector<TfrMenuItem> MenuItems() const override;
    void LoadFromBlob(const Variant& value) override;
    void Export(TfrExportFilter& filter) override;
    // Where the graphic goes inside the paint rectangle, by the Stretched, KeepAspect and Center flags.
    Rect TargetRect() const;
};

// A dialog-page control; the program creates none, the model keeps their place in templates.
class TfrControl : public TfrView {
public:
    TfrControl();
    std::string ClassName() const override { return "TfrControl"; }
    virtual void PaintControl(Canvas& canvas);
    void Paint(Canvas& canvas) override;
};

class TfrNonVisualControl : public TfrControl {
public:
    TfrNonVisualControl();
    std::string ClassName() const override { return "TfrNonVisualControl"; }
    void PaintControl(Canvas& canvas) override;
};

// Raised by the factory for a class name that is not registered.
class ClassNotFoundError : public Error {
public:
    explicit ClassNotFoundError(std::string name)
        : Error("Class not found: " + name), ClassName(std::move(name)) {}
    std::string ClassName;
};

using TfrViewFactory = std::function<std::unique_ptr<TfrView>()>;
// Registers a class for type code 10 under its class name (case-insensitive).
void frRegisterObject(const std::string& className, TfrViewFactory factory);
// Creates a view from a type code (0-4) or, for code 10, from a registered class name; the view gets the
// next ObjectId. Throws ClassNotFoundError for unknown names and Error for unknown codes.
std::unique_ptr<TfrView> frCreateObject(int typeCode, const std::string& className = {});

} // namespace vantaro
