// TfrDataDictionary: a report's named variables (with categories), the display aliases of datasets,
// fields and report data sources, the hidden datasets, and the resolution of field references such as
// Query1."Name" against the datasets of the report's owner. Stored with the report template.
#pragma once

#include "base/Variant.h"
#include "report/script/LookupContext.h"
#include "report/script/Variables.h"

#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantaro {

class BinaryReader;
class BinaryWriter;
class TfrParser;

// A resolved field reference: the dataset and the field's name in it.
struct TfrCacheItem {
    TfrFieldSource* dataset = nullptr;
    std::string field;
};

class TfrDataDictionary {
public:
    // Categories (names starting with one blank) and variables (value: expression text), display order.
    TfrVariables VarList;
    // name: dataset or dataset + "." + field; value: the alias shown (empty hides a field).
    TfrVariables AliasList;
    // name: report data source component; value: alias.
    TfrVariables BandSourceList;
    // Hidden datasets; "Q*" hides every name starting with "Q".
    std::vector<std::string> DisabledSets;

    // Where the designer's lists find datasets (DatasetList, FieldList, BandSourceNames). Not owned.
    // Resolving names takes the asker's context instead.
    TfrLookupContext* Context = nullptr;

    // Whether the dictionary can give a value for the name (a variable or a field reference that
    // resolves in `context`, the current dataset and the datasets by name; may be null); resolving a
    // field fills the cache.
    bool IsVariable(const std::string& name, TfrLookupContext* context);
    // The resolved field of a name asked before (nullptr when not cached): the quick path of lookup.
    const TfrCacheItem* CachedField(std::string_view name) const;
    // Null when the dictionary does not know the name. A variable's expression is evaluated on every
    // read with the caller's parser, unless a script assigned the name in `globals` (may be null); one
    // that refers back to itself raises an error instead of recursing.
    Variant GetValue(const std::string& name, TfrParser& parser, const TfrVariables* globals);

    // Splits at the last "." outside double quotes; the field part loses its surrounding quotes.
    // Without such a "." the whole text is the first part and the second is empty.
    static std::pair<std::string, std::string> SplitFieldRef(std::string_view text);
    std::string RealDatasetName(std::string_view alias) const;
    std::string RealBandSourceName(std::string_view alias) const;
    std::string RealFieldName(std::string_view text) const;
    // The real dataset and field behind a reference by display names: the dataset through
    // RealDatasetName, the field through the aliases of that dataset's fields.
    std::pair<std::string, std::string> RealFieldRef(std::string_view datasetOrAlias,
                                                     std::string_view fieldOrAlias) const;
    std::string AliasOf(std::string_view name) const;
    bool IsDisabled(std::string_view dataset) const;
    // Resolves a field reference (no dot: field of the default dataset; one dot: component.field;
    // two or three: form[.sub].component.field, found in `context`, which may be null). The field is
    // empty when it does not resolve.
    TfrCacheItem ResolveFieldRef(std::string_view text, TfrFieldSource* defaultDataset,
                                 TfrLookupContext* context) const;

    // Lists for the designer.
    std::vector<std::string> CategoryList() const;
    std::vector<std::string> VariablesOf(std::string_view category) const;
    std::vector<std::string> DatasetList() const;
    std::vector<std::string> FieldList(std::string_view datasetOrAlias) const;
    std::vector<std::string> BandSourceNames() const;

    // The dictionary block of report templates. `version` is the template's stream version; it only
    // matters for the oldest layout, whose string list follows the template's string-list form.
    // Throws vantaro::Error on a damaged stream and leaves the dictionary empty.
    void LoadFromStream(BinaryReader& reader, int version = 24);
    void SaveToStream(BinaryWriter& writer) const;
    // Dictionary files (".frd"): one leading byte (24), then the stream.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    // Empties the three lists (the cache too).
    void Clear();
    void ClearCache() { fieldCache_.clear(); }

private:
    // Names as asked, compared without case; hashed because every field read of every record looks
    // here first.
    struct NoCaseHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const;
    };
    struct NoCaseEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::unordered_map<std::string, TfrCacheItem, NoCaseHash, NoCaseEqual> fieldCache_;
    // Variables whose expressions are being evaluated, to catch a variable that needs itself.
    std::vector<std::string> evaluating_;

    void LoadOldLayout(BinaryReader& reader, int version);
    void DropUnresolvedAliases();
};

} // namespace vantaro
