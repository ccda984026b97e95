// TfrObject: published properties by name, methods and the property list of every report object.
#include "report/engine/Views.h"

#include "base/Locale.h"
#include "base/Rounding.h"
#include "base/TextOps.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/StreamIO.h"
#include "report/engine/ViewParts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>

namespace vantaro {

using namespace viewparts;

// These defaults ignore writes and return Null for reads and calls, so subclasses override only
// what they publish.
void TfrObject::SetProperty(const std::string&, const Variant&) {}
Variant TfrObject::GetProperty(const std::string&) const { return Variant::Null(); }
Variant TfrObject::CallMethod(const std::string&, const Variant&, const Variant&, const Variant&) {
    return Variant::Null();
}
void TfrObject::DeclareProperties() { PropertyList.clear(); }

// The name is compared with SameText. With duplicate names, the first entry wins.
const TfrPropRec* TfrObject::FindPropertyRec(const std::string& name) const {
    for (const auto& p : PropertyList)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

TfrPropRec& TfrObject::AddProperty(const std::string& name, std::uint16_t kind) {
    // Names are cut to 32 characters. The new entry is returned so callers can fill in further
    // fields.
    PropertyList.push_back(TfrPropRec{name.substr(0, 32), kind, {}, {}, {}});
    return PropertyList.back();
}

// Enum names and values are matched by position, so both lists must be the same length and in the
// same order.
void TfrObject::AddEnumProperty(const std::string& name, std::vector<std::string> names, std::vector<Variant> values) {
    TfrPropRec& r = AddProperty(name, frdtEnum);
    r.EnumNames = std::move(names);
    r.EnumValues = std::move(values);
}

} // namespace vantaro
