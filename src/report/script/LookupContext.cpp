#include "report/script/LookupContext.h"

#include "base/Error.h"

#include <utility>

namespace vantaro {

namespace {

// The value by the rules of FieldValueByRules: moved out of a read that is dropped, copied from one kept.
template <class Data> Variant ByRules(Data&& field)
{
    if (field.hasTextHandler || field.kind == TfrFieldKind::LargeInt)
        return Variant(std::forward<Data>(field).text);
    if (!field.value.IsNull())
        return std::forward<Data>(field).value;
    switch (field.kind) {
    case TfrFieldKind::String:
    case TfrFieldKind::WideString:
        return Variant(std::string());
    case TfrFieldKind::Boolean:
        return Variant(false);
    default:
        return Variant(std::uint8_t(0));
    }
}

} // namespace

Variant FieldValueByRules(const TfrFieldData& field)
{
    return ByRules(field);
}

Variant ReadFieldValue(TfrFieldSource& dataset, std::string_view field)
{
    if (!dataset.Active())
        dataset.Open();
    TfrFieldData data;
    if (!dataset.ReadField(field, data))
        throw Error("Field '" + std::string(field) + "' not found");
    return ByRules(std::move(data));
}

} // namespace vantaro
