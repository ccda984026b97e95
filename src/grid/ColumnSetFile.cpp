/*
 * Converts a grid's column set to and from a binary component stream. WriteColumnSet sends each
 * column through WriteColumn and StreamWriter, writing a property only when it is assigned or
 * differs from its default. ReadColumnSet first parses the whole byte string with StreamReader
 * into a tree of Value and Properties, then applies each named property through ApplyColumn,
 * ApplyFooter and ApplyFont to columns built apart from the grid, and only then hands them to the
 * target. A malformed stream, a value of the wrong kind or an unknown property throws Error with a
 * message naming the property; a fixed list of editing-side properties is read and dropped.
 */
#include "grid/ColumnSetFile.h"

#include "grid/ColumnEh.h"
#include "grid/ColumnFooterEh.h"

#include "base/BinaryStream.h"
#include "base/Colors.h"
#include "base/Error.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace vantaro {

namespace {

// Value type bytes of the component stream.
enum : std::uint8_t {
    // The same byte ends a list, a collection, a set of items and a property list, so the writer's
    // End and the reader's stop checks both rely on vaNull being zero.
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6, vaIdent = 7,
    vaFalse = 8, vaTrue = 9, vaSet = 11, vaLString = 12, vaNil = 13, vaCollection = 14, vaInt64 = 19,
    vaUTF8String = 20
};

// The stream must begin with these four bytes; ReadRoot compares them before anything else and
// WriteColumnSet writes them first.
constexpr const char* kSignature = "TPF0";
constexpr const char* kWrapperClass = "TColumnsWrapper";
// Bounds the recursion of ReadValue: each nested list or collection item adds one level, and a
// value deeper than this is rejected as an invalid stream.
constexpr int kMaxNesting = 16;

// ---- values as read ----

struct Value;
using Properties = std::vector<std::pair<std::string, Value>>;

// A parsed stream value as a tagged union: only the fields that match kind carry data, and the
// rest keep their defaults.
struct Value {
    enum Kind : std::uint8_t { Int, Float, String, Ident, Bool, Set, List, Collection, Nil } kind = Nil;
    std::int64_t i = 0;
    double f = 0;
    bool b = false;
    std::string s;                    // String, Ident
    std::vector<std::string> names;   // Set elements
    std::vector<Value> list;          // List items
    std::vector<Properties> items;    // Collection items
};

// Thrown for structural damage such as a bad signature, an unknown type byte or too deep nesting,
// where no property can be named.
[[noreturn]] void InvalidStream() { throw Error("Invalid stream format"); }
// Thrown when a property's value has the wrong kind or an unknown identifier; name is the full
// dotted property path.
[[noreturn]] void InvalidValue(const std::string& name) {
    throw Error("Error reading " + name + ": Invalid property value");
}

// Reads a stream completely into memory before any column is touched, so a parse failure never
// leaves columns half applied.
class StreamReader {
public:
    explicit StreamReader(std::string_view bytes) : in_(bytes) {}

    // The header order is signature, class name, component name, the property list ended by an
    // empty name, then a zero byte for the empty list of child components.
    Properties ReadRoot() {
        if (in_.Remaining() < 4 || in_.PeekBytes(4) != kSignature) InvalidStream();
        in_.Skip(4);
        std::string cls = in_.ReadShortString();
        // Only the wrapper class WriteColumnSet writes is accepted; any other class name is
        // reported by name.
        if (cls != kWrapperClass) throw Error("Class " + cls + " not found");
        in_.ReadShortString();  // component name
        Properties props = ReadProperties(0);
        // A nonzero byte here would start a child component, which this format does not allow.
        if (in_.ReadByte() != 0) InvalidStream();  // no child components
        return props;
    }

private:
    // Names and values alternate until an empty name ends the list; duplicate names are kept in
    // stream order and later applied one after another.
    Properties ReadProperties(int depth) {
        Properties props;
        for (;;) {
            std::string name = in_.ReadShortString();
            if (name.empty()) return props;
            Value v = ReadValue(depth);
            props.emplace_back(std::move(name), std::move(v));
        }
    }

    // Returns the value with kind set from the type byte; integers of every width widen into the
    // int64 field so that AsInt32 can range-check them later.
    Value ReadValue(int depth) {
        if (depth > kMaxNesting) InvalidStream();
        Value v;
        const std::uint8_t type = in_.ReadByte();
        switch (type) {
        case vaInt8: v.kind = Value::Int; v.i = in_.ReadInt8(); break;
        case vaInt16: v.kind = Value::Int; v.i = in_.ReadInt16(); break;
        case vaInt32: v.kind = Value::Int; v.i = in_.ReadInt32(); break;
        case vaInt64: v.kind = Value::Int; v.i = in_.ReadInt64(); break;
        case vaExtended: v.kind = Value::Float; v.f = in_.ReadExtended(); break;
        case vaString: v.kind = Value::String; v.s = in_.ReadShortString(); break;
        case vaLString:
        // Both long string forms are read as String; the writer itself only emits vaLString.
        case vaUTF8String: v.kind = Value::String; v.s = in_.ReadLongString(); break;
        case vaIdent: v.kind = Value::Ident; v.s = in_.ReadShortString(); break;
        case vaFalse: v.kind = Value::Bool; v.b = false; break;
        case vaTrue: v.kind = Value::Bool; v.b = true; break;
        case vaNil: v.kind = Value::Nil; break;
        // Set elements are short strings up to an empty one; an empty set is just that terminator.
        case vaSet:
            v.kind = Value::Set;
            for (;;) {
                std::string e = in_.ReadShortString();
                if (e.empty()) break;
                v.names.push_back(std::move(e));
            }
            break;
        // List items may be any value, each one level deeper, up to the vaNull byte, which is then
        // skipped.
        case vaList:
            v.kind = Value::List;
            while (in_.PeekBytes(1)[0] != vaNull) v.list.push_back(ReadValue(depth + 1));
            in_.Skip(1);
            break;
        // Each collection item must open with vaList and holds a property list of its own; a
        // vaNull where an item would begin ends the collection.
        case vaCollection:
            v.kind = Value::Collection;
            for (;;) {
                std::uint8_t t = in_.ReadByte();
                if (t == vaNull) break;
                if (t != vaList) InvalidStream();
                v.items.push_back(ReadProperties(depth + 1));
            }
            break;
        default: InvalidStream();
        }
        return v;
    }

    BinaryReader in_;
};

// ---- values as written ----

class StreamWriter {
public:
    // Writes a property name; the empty name written after the class name is the component name.
    void Name(std::string_view n) { out_.WriteShortString(n); }
    void Int(std::string_view name, std::int64_t v) {
        Name(name);
        IntValue(v);
    }
    // Picks the narrowest encoding that holds v: 100 goes out as vaInt8, 200 as vaInt16 and 70000
    // as vaInt32.
    void IntValue(std::int64_t v) {
        if (v >= INT8_MIN && v <= INT8_MAX) {
            out_.WriteByte(vaInt8);
            out_.WriteInt8(static_cast<std::int8_t>(v));
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            out_.WriteByte(vaInt16);
            out_.WriteInt16(static_cast<std::int16_t>(v));
        } else {
            out_.WriteByte(vaInt32);
            out_.WriteInt32(static_cast<std::int32_t>(v));
        }
    }
    void Bool(std::string_view name, bool v) {
        Name(name);
        out_.WriteByte(v ? vaTrue : vaFalse);
    }
    void Ident(std::string_view name, std::string_view v) {
        Name(name);
        out_.WriteByte(vaIdent);
        out_.WriteShortString(v);
    }
    void String(std::string_view name, std::string_view v) {
        Name(name);
        StringValue(v);
    }
    // Example: 100 Chinese characters count 200 and stay short, while 128 count 256 and take the
    // long form.
    void StringValue(std::string_view v) {
        // Short strings count at most 255 bytes of the code page; longer texts take the long form.
        if (Utf8ByteLength(v) <= 255) {
            out_.WriteByte(vaString);
            out_.WriteShortString(v);
        } else {
            out_.WriteByte(vaLString);
            out_.WriteLongString(v);
        }
    }
    // A colour that has an identifier is written by name, any other as its 32-bit integer; AsColor
    // accepts both forms on reading.
    void ColorValue(std::string_view name, Color c) {
        if (auto ident = ColorToIdent(c))
            Ident(name, *ident);
        else
            Int(name, static_cast<std::int32_t>(c));
    }
    // The empty short string after the elements is the terminator the reader's vaSet case stops
    // on.
    void Set(std::string_view name, const std::vector<std::string>& elements) {
        Name(name);
        out_.WriteByte(vaSet);
        for (const std::string& e : elements) out_.WriteShortString(e);
        out_.WriteShortString("");
    }
    void StringList(std::string_view name, const std::vector<std::string>& lines) {
        Name(name);
        out_.WriteByte(vaList);
        for (const std::string& l : lines) StringValue(l);
        out_.WriteByte(vaNull);
    }
    // The caller writes the items with BeginItem and End, then a further End for the collection's
    // terminating vaNull.
    void BeginCollection(std::string_view name) {
        Name(name);
        out_.WriteByte(vaCollection);
    }
    void BeginItem() { out_.WriteByte(vaList); }
    void End() { out_.WriteByte(vaNull); }
    void Raw(std::string_view bytes) { out_.WriteBytes(bytes); }
    std::string Take() { return out_.Take(); }

private:
    static std::size_t Utf8ByteLength(std::string_view v);
    BinaryWriter out_;
};

// Continuation bytes, 10xxxxxx, add nothing, so a three-byte UTF-8 character counts as 2.
std::size_t StreamWriter::Utf8ByteLength(std::string_view v) {
    // The code-page length: ASCII 1, every other character 2.
    std::size_t n = 0;
    for (unsigned char c : v) {
        if (c < 0x80)
            n += 1;
        else if ((c & 0xC0) != 0x80)
            n += 2;
    }
    return n;
}

// Every value other than right and center is written as taLeftJustify.
const char* AlignmentName(TAlignment a) {
    switch (a) {
    case taRightJustify: return "taRightJustify";
    case taCenter: return "taCenter";
    default: return "taLeftJustify";
    }
}

// Height goes out negated, so that ApplyFont's std::abs and lround turn it back into height and
// point size.
void WriteFont(StreamWriter& w, const std::string& prefix, const Font& f) {
    w.Int(prefix + ".Charset", f.charset);
    w.ColorValue(prefix + ".Color", f.color);
    w.Int(prefix + ".Height", -f.PixelHeight());
    w.String(prefix + ".Name", f.name);
    std::vector<std::string> style;
    if (f.bold) style.push_back("fsBold");
    if (f.italic) style.push_back("fsItalic");
    if (f.underline) style.push_back("fsUnderline");
    if (f.strikeOut) style.push_back("fsStrikeOut");
    w.Set(prefix + ".Style", style);
}

// A value type not listed here is written as fvtNon.
const char* ValueTypeName(TFooterValueType t) {
    switch (t) {
    case TFooterValueType::fvtSum: return "fvtSum";
    case TFooterValueType::fvtAvg: return "fvtAvg";
    case TFooterValueType::fvtCount: return "fvtCount";
    case TFooterValueType::fvtFieldValue: return "fvtFieldValue";
    case TFooterValueType::fvtStaticText: return "fvtStaticText";
    default: return "fvtNon";
    }
}

// A footer's stored properties, each name after prefix ("" inside Footers, "Footer." for Footer).
void WriteFooter(StreamWriter& w, const std::string& prefix, const TColumnFooterEh& f) {
    // Only assigned alignment, colour and font are written, so an unassigned footer keeps
    // following the column's field alignment and the grid's footer colour and font after a round
    // trip.
    if (f.AlignmentAssigned()) w.Ident(prefix + "Alignment", AlignmentName(f.Alignment()));
    if (f.ColorAssigned()) w.ColorValue(prefix + "Color", f.Color());
    if (!f.DisplayFormat().empty()) w.String(prefix + "DisplayFormat", f.DisplayFormat());
    if (f.EndEllipsis()) w.Bool(prefix + "EndEllipsis", true);
    if (!f.FieldName().empty()) w.String(prefix + "FieldName", f.FieldName());
    if (f.FontAssigned()) WriteFont(w, prefix + "Font", f.Font());
    if (!f.Value().empty()) w.String(prefix + "Value", f.Value());
    if (f.ValueType() != TFooterValueType::fvtNon) w.Ident(prefix + "ValueType", ValueTypeName(f.ValueType()));
    if (f.WordWrap()) w.Bool(prefix + "WordWrap", true);
}

// Mirrors every condition in WriteFooter; when it is false WriteFooter would write nothing either,
// so a property added there belongs here as well.
bool FooterHasSettings(const TColumnFooterEh& f) {
    return f.AlignmentAssigned() || f.ColorAssigned() || !f.DisplayFormat().empty() || f.EndEllipsis() ||
           !f.FieldName().empty() || f.FontAssigned() || !f.Value().empty() ||
           f.ValueType() != TFooterValueType::fvtNon || f.WordWrap();
}

// Properties are written in this fixed order; the reader matches them by name, so the order
// matters only to the stream's layout.
void WriteColumn(StreamWriter& w, const TColumnEh& c) {
    const TColumnTitleEh& t = c.Title();
    if (c.AlignmentAssigned()) w.Ident("Alignment", AlignmentName(c.Alignment()));
    if (!c.AutoFitColWidth()) w.Bool("AutoFitColWidth", false);
    if (c.CheckboxesAssigned()) w.Bool("Checkboxes", c.Checkboxes());
    if (c.ColorAssigned()) w.ColorValue("Color", c.Color());
    if (!c.DisplayFormat().empty()) w.String("DisplayFormat", c.DisplayFormat());
    // EditButtons is always written as an empty collection, and Footers is always written even
    // when it has no items.
    w.BeginCollection("EditButtons");
    w.End();
    if (c.EndEllipsisAssigned()) w.Bool("EndEllipsis", c.EndEllipsis());
    if (!c.FieldName().empty()) w.String("FieldName", c.FieldName());
    if (c.FontAssigned()) WriteFont(w, "Font", c.Font());
    if (FooterHasSettings(c.Footer())) WriteFooter(w, "Footer.", c.Footer());
    w.BeginCollection("Footers");
    for (int i = 0; i < c.Footers().Count(); ++i) {
        w.BeginItem();
        WriteFooter(w, "", c.Footers().Items(i));
        w.End();
    }
    w.End();
    if (!c.KeyList().empty()) w.StringList("KeyList.Strings", c.KeyList());
    if (!c.PickList().empty()) w.StringList("PickList.Strings", c.PickList());
    if (c.MaxWidth() != 0) w.Int("MaxWidth", c.MaxWidth());
    if (c.MinWidth() != 0) w.Int("MinWidth", c.MinWidth());
    if (c.NotInKeyListIndex() != -1) w.Int("NotInKeyListIndex", c.NotInKeyListIndex());
    if (c.ReadOnlyAssigned()) w.Bool("ReadOnly", c.ReadOnly());
    if (c.Tag != 0) w.Int("Tag", c.Tag);
    if (t.AlignmentAssigned()) w.Ident("Title.Alignment", AlignmentName(t.Alignment()));
    if (t.CaptionAssigned()) w.String("Title.Caption", t.Caption());
    if (t.ColorAssigned()) w.ColorValue("Title.Color", t.Color());
    if (t.EndEllipsisAssigned()) w.Bool("Title.EndEllipsis", t.EndEllipsis());
    if (t.FontAssigned()) WriteFont(w, "Title.Font", t.Font());
    if (!t.Hint().empty()) w.String("Title.Hint", t.Hint());
    if (t.ImageIndex() != -1) w.Int("Title.ImageIndex", t.ImageIndex());
    if (t.OrientationAssigned())
        w.Ident("Title.Orientation",
                t.Orientation() == TTextOrientationEh::tohVertical ? "tohVertical" : "tohHorizontal");
    if (t.SortIndex() != 0) w.Int("Title.SortIndex", t.SortIndex());
    if (t.SortMarker() != TSortMarkerEh::smNoneEh)
        w.Ident("Title.SortMarker", t.SortMarker() == TSortMarkerEh::smDownEh ? "smDownEh" : "smUpEh");
    if (t.TitleButtonAssigned()) w.Bool("Title.TitleButton", t.TitleButton());
    if (t.ToolTipsAssigned()) w.Bool("Title.ToolTips", t.ToolTips());
    if (c.ToolTipsAssigned()) w.Bool("ToolTips", c.ToolTips());
    if (!c.Visible()) w.Bool("Visible", false);
    // A width that is assigned but equal to the default is left out, so on reading the column
    // keeps its default width.
    if (c.WidthAssigned() && c.Width() != c.DefaultWidth()) w.Int("Width", c.Width());
    if (c.WordWrap()) w.Bool("WordWrap", true);
}

// ---- applying what was read ----

std::int64_t AsInt(const Value& v, const std::string& name) {
    // Every As helper checks the kind before returning and throws InvalidValue naming the property
    // otherwise.
    if (v.kind != Value::Int) InvalidValue(name);
    return v.i;
}

int AsInt32(const Value& v, const std::string& name) {
    std::int64_t i = AsInt(v, name);
    // Rejects integers that fit in the int64 field but not in int: a vaInt64 value of 2147483648
    // fails here.
    if (i < INT32_MIN || i > INT32_MAX) InvalidValue(name);
    return static_cast<int>(i);
}

bool AsBool(const Value& v, const std::string& name) {
    if (v.kind != Value::Bool) InvalidValue(name);
    return v.b;
}

const std::string& AsString(const Value& v, const std::string& name) {
    if (v.kind != Value::String) InvalidValue(name);
    return v.s;
}

const std::string& AsIdent(const Value& v, const std::string& name) {
    if (v.kind != Value::Ident) InvalidValue(name);
    return v.s;
}

Color AsColor(const Value& v, const std::string& name) {
    // An integer colour is taken bit for bit through uint32, so a negative stored value keeps its
    // bit pattern.
    if (v.kind == Value::Int) return static_cast<Color>(static_cast<std::uint32_t>(v.i));
    if (v.kind == Value::Ident)
        if (auto c = IdentToColor(v.s)) return *c;
    // Reached for other kinds and for identifiers IdentToColor does not know.
    InvalidValue(name);
}

TAlignment AsAlignment(const Value& v, const std::string& name) {
    // Identifiers are matched exactly; any other text is an invalid value.
    const std::string& s = AsIdent(v, name);
    if (s == "taLeftJustify") return taLeftJustify;
    if (s == "taRightJustify") return taRightJustify;
    if (s == "taCenter") return taCenter;
    InvalidValue(name);
}

std::vector<std::string> AsStrings(const Value& v, const std::string& name) {
    if (v.kind != Value::List) InvalidValue(name);
    std::vector<std::string> out;
    // Every list item must be a string; the first item that is not fails with the list's property
    // name.
    for (const Value& item : v.list) out.push_back(AsString(item, name));
    return out;
}

// Applies "Charset", "Color", "Height", "Name", "Style" or "Pitch" to a font; false for other names.
bool ApplyFont(Font& f, std::string_view prop, const Value& v, const std::string& name) {
    // The name arrives without its prefix; the caller passes the full name for error messages and
    // reports an unknown property when this returns false.
    if (prop == "Charset") {
        f.charset = AsInt32(v, name);
    } else if (prop == "Color") {
        f.color = AsColor(v, name);
    } else if (prop == "Height") {
        int h = AsInt32(v, name);
        // INT32_MIN has no positive int, so std::abs could not be taken on it and the value is
        // rejected first.
        if (h == INT32_MIN) InvalidValue(name);
        f.height = std::abs(h);
        // The stored height is negative pixels at 96 dpi: -13 gives height 13 and size lround(13 *
        // 72 / 96), which is lround(9.75), so 10.
        f.size = static_cast<int>(std::lround(std::abs(h) * 72.0 / 96.0));
    } else if (prop == "Size") {
        f.size = AsInt32(v, name);
        // A Size resets height to 0, which leaves size as the only measure set.
        f.height = 0;
    } else if (prop == "Name") {
        f.name = AsString(v, name);
    } else if (prop == "Style") {
        if (v.kind != Value::Set) InvalidValue(name);
        // All four flags are cleared first, so the stream's set replaces the style instead of
        // being merged with it.
        f.bold = f.italic = f.underline = f.strikeOut = false;
        for (const std::string& e : v.names) {
            if (e == "fsBold") f.bold = true;
            else if (e == "fsItalic") f.italic = true;
            else if (e == "fsUnderline") f.underline = true;
            else if (e == "fsStrikeOut") f.strikeOut = true;
            else InvalidValue(name);
        }
    } else if (prop == "Pitch") {
        // The kind is checked as an identifier, but the pitch itself is not kept.
        AsIdent(v, name);
    } else {
        return false;
    }
    return true;
}

// Thrown for any name the column, footer or font properties do not recognize.
[[noreturn]] void UnknownProperty(const std::string& name) {
    throw Error("Error reading Columns: Property " + name + " does not exist");
}

// prop is the name without its prefix, and name is the full path used in error messages.
void ApplyFooter(TColumnFooterEh& f, const std::string& prop, const Value& v, const std::string& name) {
    if (prop == "Alignment") {
        f.SetAlignment(AsAlignment(v, name));
    } else if (prop == "Color") {
        f.SetColor(AsColor(v, name));
    } else if (prop == "DisplayFormat") {
        f.SetDisplayFormat(AsString(v, name));
    } else if (prop == "EndEllipsis") {
        f.SetEndEllipsis(AsBool(v, name));
    } else if (prop == "FieldName") {
        f.SetFieldName(AsString(v, name));
    } else if (prop.starts_with("Font.")) {
        // Starts from the footer's current font, which is the grid's FooterFont until assigned;
        // SetFont then assigns it, so the first font property read fixes every other font field as
        // well.
        Font font = f.Font();
        if (!ApplyFont(font, std::string_view(prop).substr(5), v, name)) UnknownProperty(name);
        f.SetFont(font);
    } else if (prop == "Value") {
        f.SetValue(AsString(v, name));
    } else if (prop == "ValueType") {
        // Indexed by the same identifiers ValueTypeName writes, so written value types read back
        // unchanged.
        static constexpr std::array<std::pair<const char*, TFooterValueType>, 6> kinds{{
            {"fvtNon", TFooterValueType::fvtNon}, {"fvtSum", TFooterValueType::fvtSum},
            {"fvtAvg", TFooterValueType::fvtAvg}, {"fvtCount", TFooterValueType::fvtCount},
            {"fvtFieldValue", TFooterValueType::fvtFieldValue}, {"fvtStaticText", TFooterValueType::fvtStaticText},
        }};
        const std::string& s = AsIdent(v, name);
        for (const auto& [n, k] : kinds)
            if (s == n) {
                f.SetValueType(k);
                return;
            }
        // Reached only when the identifier matches none of the value types.
        InvalidValue(name);
    } else if (prop == "WordWrap") {
        f.SetWordWrap(AsBool(v, name));
    } else {
        UnknownProperty(name);
    }
}

// Properties of the editing and drop-down side of a column: the result grid never uses them, so they
// are read and let go.
bool IgnoredColumnProperty(const std::string& name) {
    // Matched exactly against the full property name.
    static const char* const kIgnored[] = {
        "AlwaysShowEditButton", "AutoDropDown", "ButtonStyle", "DblClickNextVal", "DropDownRows",
        "DropDownShowTitles", "DropDownSizing", "DropDownWidth", "EditMask", "ImageList", "ImeMode", "ImeName",
        "Increment", "LookupDisplayFields", "PopupMenu",
    };
    for (const char* n : kIgnored)
        if (name == n) return true;
    // The prefix On matches every name that begins with it, which covers the event properties.
    for (const char* prefix : {"DropDownBox.", "DropDownSpecRow.", "MRUList.", "On"})
        if (name.starts_with(prefix)) return true;
    return false;
}

// Each property is applied as it is read, so a name that appears twice in one item ends with its
// last value.
void ApplyColumn(TColumnEh& c, const std::string& name, const Value& v) {
    TColumnTitleEh& t = c.Title();
    if (name == "Alignment") c.SetAlignment(AsAlignment(v, name));
    else if (name == "AutoFitColWidth") c.SetAutoFitColWidth(AsBool(v, name));
    else if (name == "Checkboxes") c.SetCheckboxes(AsBool(v, name));
    else if (name == "Color") c.SetColor(AsColor(v, name));
    else if (name == "DisplayFormat") c.SetDisplayFormat(AsString(v, name));
    else if (name == "EditButtons") {
        // The buttons themselves are dropped; only the value's kind is checked.
        if (v.kind != Value::Collection) InvalidValue(name);
    } else if (name == "EndEllipsis") c.SetEndEllipsis(AsBool(v, name));
    else if (name == "FieldName") c.SetFieldName(AsString(v, name));
    else if (name.starts_with("Font.")) {
        Font f = c.Font();
        if (!ApplyFont(f, std::string_view(name).substr(5), v, name)) UnknownProperty(name);
        c.SetFont(f);
    } else if (name.starts_with("Footer.")) {
        // Footer. is seven characters, so ApplyFooter receives the rest of the name, such as
        // Color.
        ApplyFooter(c.Footer(), name.substr(7), v, name);
    } else if (name == "Footers") {
        if (v.kind != Value::Collection) InvalidValue(name);
        for (const Properties& item : v.items) {
            // Each collection item appends a new footer and applies that item's properties to it;
            // error messages name them as Footers. followed by the property.
            TColumnFooterEh& f = c.Footers().Add();
            for (const auto& [n, fv] : item) ApplyFooter(f, n, fv, "Footers." + n);
        }
    } else if (name == "KeyList.Strings") c.SetKeyList(AsStrings(v, name));
    else if (name == "PickList.Strings") c.SetPickList(AsStrings(v, name));
    else if (name == "MaxWidth") c.SetMaxWidth(AsInt32(v, name));
    else if (name == "MinWidth") c.SetMinWidth(AsInt32(v, name));
    else if (name == "NotInKeyListIndex") c.SetNotInKeyListIndex(AsInt32(v, name));
    else if (name == "ReadOnly") c.SetReadOnly(AsBool(v, name));
    else if (name == "Tag") c.Tag = AsInt32(v, name);
    else if (name == "Title.Alignment") t.SetAlignment(AsAlignment(v, name));
    else if (name == "Title.Caption") t.SetCaption(AsString(v, name));
    else if (name == "Title.Color") t.SetColor(AsColor(v, name));
    else if (name == "Title.EndEllipsis") t.SetEndEllipsis(AsBool(v, name));
    else if (name.starts_with("Title.Font.")) {
        // Title.Font. is eleven characters, so ApplyFont receives only the font's own property
        // name.
        Font f = t.Font();
        if (!ApplyFont(f, std::string_view(name).substr(11), v, name)) UnknownProperty(name);
        t.SetFont(f);
    } else if (name == "Title.Hint") t.SetHint(AsString(v, name));
    else if (name == "Title.ImageIndex") t.SetImageIndex(AsInt32(v, name));
    else if (name == "Title.Orientation") {
        const std::string& s = AsIdent(v, name);
        if (s == "tohHorizontal") t.SetOrientation(TTextOrientationEh::tohHorizontal);
        else if (s == "tohVertical") t.SetOrientation(TTextOrientationEh::tohVertical);
        else InvalidValue(name);
    } else if (name == "Title.SortIndex") t.SetSortIndex(AsInt32(v, name));
    else if (name == "Title.SortMarker") {
        const std::string& s = AsIdent(v, name);
        if (s == "smNoneEh") t.SetSortMarker(TSortMarkerEh::smNoneEh);
        else if (s == "smDownEh") t.SetSortMarker(TSortMarkerEh::smDownEh);
        else if (s == "smUpEh") t.SetSortMarker(TSortMarkerEh::smUpEh);
        else InvalidValue(name);
    } else if (name == "Title.TitleButton") t.SetTitleButton(AsBool(v, name));
    else if (name == "Title.ToolTips") t.SetToolTips(AsBool(v, name));
    else if (name == "ToolTips") c.SetToolTips(AsBool(v, name));
    else if (name == "Visible") c.SetVisible(AsBool(v, name));
    else if (name == "Width") c.StoreWidthRaw(AsInt32(v, name));
    else if (name == "WordWrap") c.SetWordWrap(AsBool(v, name));
    else if (!IgnoredColumnProperty(name)) UnknownProperty(name);
}

} // namespace

// The three closing Ends write the vaNull bytes for the Columns collection, the root's property
// list and the empty list of child components, in the order ReadRoot expects them.
std::string WriteColumnSet(const TDBGridColumnsEh& columns) {
    StreamWriter w;
    w.Raw(kSignature);
    w.Name(kWrapperClass);
    w.Name("");
    w.BeginCollection("Columns");
    for (int i = 0; i < columns.Count(); ++i) {
        w.BeginItem();
        WriteColumn(w, columns[i]);
        w.End();
    }
    w.End();  // collection
    w.End();  // properties
    w.End();  // child components
    return w.Take();
}

// Parsing the whole stream comes first, so a malformed stream throws before any column is built.
void ReadColumnSet(std::string_view bytes, TDBGridColumnsEh& columns) {
    Properties root = StreamReader(bytes).ReadRoot();
    // The columns are built apart from the grid, so a failure leaves the grid's columns as they were.
    TDBGridColumnsEh loaded(nullptr);
    // Batches the changes while columns are added; EndUpdate follows only when every property has
    // applied without an error.
    loaded.BeginUpdate();
    for (const auto& [name, value] : root) {
        // Columns is the only root property accepted; several Columns entries would each append
        // their columns to loaded.
        if (name != "Columns") throw Error("Error reading TColumnsWrapper: Property " + name + " does not exist");
        if (value.kind != Value::Collection) InvalidValue(name);
        for (const Properties& item : value.items) {
            TColumnEh& c = loaded.Add();
            for (const auto& [prop, v] : item) ApplyColumn(c, prop, v);
        }
    }
    loaded.EndUpdate();
    // Reached only after every column has loaded, so the target changes only on success.
    columns.TakeColumnsOf(loaded);
}

} // namespace vantaro
