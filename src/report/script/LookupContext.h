// What value lookup needs from outside the expression layer: datasets with their current record, the
// report objects whose properties scripts read, and the band engine's counters. The report engine
// implements these over the database layer and its object model; tests use fakes.
#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

// Field classes that change how a field's value is read (see FieldValueByRules).
enum class TfrFieldKind : std::uint8_t { Other, String, WideString, Boolean, LargeInt };

// One field of the current record as a dataset reports it.
struct TfrFieldData {
    TfrFieldKind kind = TfrFieldKind::Other;
    bool hasTextHandler = false; // a display-text handler is attached to the field
    Variant value;               // the raw value, null allowed
    std::string text;            // display text; only needed when hasTextHandler or kind == LargeInt
};

// A dataset component as expressions see it.
class TfrFieldSource {
public:
    virtual ~TfrFieldSource() = default;
    virtual bool Active() const = 0;
    virtual void Open() = 0; // may throw the database layer's error
    virtual std::vector<std::string> FieldNames() const = 0;
    // Field names compare without regard to case.
    virtual bool HasField(std::string_view field) const = 0;
    // Fills `out` for the current record; false when there is no such field.
    virtual bool ReadField(std::string_view field, TfrFieldData& out) = 0;
};

// The value an expression sees for a field: display text for fields with a text handler and for
// 64-bit integers; null becomes "" for (wide) strings, false for booleans and the byte 0 otherwise.
Variant FieldValueByRules(const TfrFieldData& field);
// Opens the dataset when closed, then reads the field by the rules above. Throws vantaro::Error when
// the field does not exist.
Variant ReadFieldValue(TfrFieldSource& dataset, std::string_view field);

// A report object (view, band, page) whose properties are readable by name, and, for scripts,
// writable and callable by name.
class TfrPropertySource {
public:
    virtual ~TfrPropertySource() = default;
    virtual bool HasProperty(std::string_view property) const = 0;
    virtual Variant GetProperty(std::string_view property) = 0;
    // Unknown properties are ignored.
    virtual void SetProperty(std::string_view /*property*/, const Variant& /*value*/) {}
    // A named method with up to three arguments (texts or values, as the method documents); an empty
    // result means the object has no such method.
    virtual Variant CallMethod(std::string_view /*method*/, const Variant& /*p1*/, const Variant& /*p2*/,
                               const Variant& /*p3*/)
    {
        return Variant();
    }
};

// The report being prepared, as value lookup sees it. Counters and positions default to 0 so a
// context that has no band engine behind it (the designer, tests) answers with neutral values.
class TfrLookupContext {
public:
    virtual ~TfrLookupContext() = default;

    // Dataset for field names without a dataset part: the data band's dataset of the current band's
    // section, the report's own dataset outside preparation, or nullptr.
    virtual TfrFieldSource* CurrentDataset() = 0;
    // A dataset component by path: {component} among the components of the report's owner,
    // {form, component} or {form, sub-component, component}. nullptr when there is no such dataset.
    virtual TfrFieldSource* FindDataset(const std::vector<std::string>& path) = 0;
    // Names of all database datasets of the owner form and its linked modules, and of the report data
    // source components (for the designer's lists).
    virtual std::vector<std::string> DatasetNames() { return {}; }
    virtual std::vector<std::string> ReportDataSourceNames() { return {}; }

    // Band engine counters: record number within the group and from the report start (of the current
    // band, or of the band it hangs from), column number and running record of the current page.
    virtual int LineNo() { return 0; }
    virtual int LineThroughNo() { return 0; }
    virtual int ColumnNo() { return 0; }
    virtual int CurrentNo() { return 0; }
    // Width the current object needs (0 without one).
    virtual int CalcWidth() { return 0; }
    // Current page positions in pixels.
    virtual int CurY() { return 0; }
    virtual int PageHeight() { return 0; } // lowest usable position
    virtual int PageWidth() { return 0; }
    virtual bool FinalPass() { return false; }

    // Objects for property reads: the current object, an object of the report by name, a design page
    // (1-based). nullptr when there is none.
    virtual TfrPropertySource* CurrentObject() { return nullptr; }
    virtual TfrPropertySource* FindObject(std::string_view /*name*/) { return nullptr; }
    virtual TfrPropertySource* DesignPage(int /*number*/) { return nullptr; }
};

} // namespace vantaro
