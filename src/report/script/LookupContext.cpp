#include "report/script/LookupContext.h"

#include "base/Error.h"

namespace vantaro {

Variant FieldValueByRules(const TfrFieldData& field)
{
    if (field.hasTextHandler || field.kind == TfrFieldKind::LargeInt)
        return Variant(field.text);
    if (!field.value.IsNull())
        return field.value;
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

Variant ReadFieldValue(TfrFieldSource& dataset, std::string_view field)
{
    if (!dataset.Active())
        dataset.Open();
    TfrFieldData data;
    if (!dataset.ReadField(field, data))
        throw Error("Field '" + std::string(field) + "' not found");
    return FieldValueByRules(data);
}

} // namespace vantaro
