// What the band engine's files share: band kind tables, group conditions and a query as a field source.
#pragma once

#include "base/TextOps.h"
#include "db/Query.h"
#include "report/engine/Views.h"
#include "report/script/LookupContext.h"

#include <string>
#include <vector>

namespace vantaro::bandengine {

inline bool IsDataKind(int k) { return k == btMasterData || k == btDetailData || k == btSubDetailData; }
// A group header's condition as stored, without the brackets it may be written in.
inline std::string GroupConditionText(const std::string& stored)
{
    std::string c = Trim(stored);
    if (c.size() >= 2 && c.front() == '[' && c.back() == ']') c = c.substr(1, c.size() - 2);
    return c;
}
inline constexpr int kHeaderKind[3] = {btMasterHeader, btDetailHeader, btSubDetailHeader};
inline constexpr int kDataKind[3] = {btMasterData, btDetailData, btSubDetailData};
inline constexpr int kFooterKind[3] = {btMasterFooter, btDetailFooter, btSubDetailFooter};
inline constexpr std::size_t kMaxPending = 100;

// A query's current record as expressions read it.
class QuerySource : public TfrFieldSource {
public:
    explicit QuerySource(TQuery& q) : q_(q) {}
    TQuery& Query() const { return q_; }
    bool Active() const override { return q_.Active(); }
    void Open() override { q_.Open(); }
    std::vector<std::string> FieldNames() const override
    {
        std::vector<std::string> names;
        for (int i = 0; i < q_.FieldCount(); ++i) names.push_back(q_.Fields(i).FieldName);
        return names;
    }
    bool HasField(std::string_view field) const override { return q_.FindField(field) != nullptr; }
    bool ReadField(std::string_view field, TfrFieldData& out) override
    {
        TField* f = q_.FindField(field);
        if (!f) return false;
        switch (f->DataType()) {
        case ftString: out.kind = TfrFieldKind::String; break;
        case ftWideString: out.kind = TfrFieldKind::WideString; break;
        case ftBoolean: out.kind = TfrFieldKind::Boolean; break;
        case ftLargeint: out.kind = TfrFieldKind::LargeInt; break;
        default: out.kind = TfrFieldKind::Other; break;
        }
        out.hasTextHandler = false;
        out.value = f->AsVariant();  // null for a null cell
        if (out.kind == TfrFieldKind::LargeInt) out.text = f->DisplayText();
        return true;
    }

private:
    TQuery& q_;
};


inline bool IsStretchable(TfrView* v) { return dynamic_cast<TfrStretcheable*>(v) != nullptr; }

} // namespace vantaro::bandengine
