// Sorting providers: what a grid does with its sort markers when nobody handles the change itself.
// Providers register for a dataset class name; the grid asks for the registration of the nearest
// ancestor class of its dataset. The query dataset's provider reorders its loaded rows in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TDBGridEh;
class TQuery;

class TDatasetFeaturesEh {
public:
    virtual ~TDatasetFeaturesEh() = default;
    // Puts the grid's sort markers into effect on the dataset.
    virtual void ApplySorting(TDBGridEh& grid, TQuery& dataSet, bool isReopen) = 0;
};

// Class names compared ignoring letter case; a later registration for a name replaces the earlier.
void RegisterDatasetFeaturesEh(const std::string& className, std::shared_ptr<TDatasetFeaturesEh> features);
void UnregisterDatasetFeaturesEh(const std::string& className);
// The registration of the first name in classChain (the class, then its ancestors) that has one.
std::shared_ptr<TDatasetFeaturesEh> GetDatasetFeaturesForClassChain(const std::vector<std::string>& classChain);
// The query dataset's class and its ancestors, nearest first.
const std::vector<std::string>& DataSetClassChain(const TQuery& dataSet);

// One sort key: a field (by index) and its direction.
struct TSortKeyEh {
    int FieldIndex = 0;
    bool Descending = false;
};

// Reorders the dataset's loaded rows by the keys, stably from the order of loading (no keys: back to
// that order). Nulls come first, numbers and date-times compare as numbers and come before texts,
// texts compare by their GB2312 bytes (which puts common Chinese characters in pinyin order); a
// descending key reverses all of that. No value moves and the current record stays current.
void SortRecordsInMemory(TQuery& dataSet, const std::vector<TSortKeyEh>& keys);

// The provider registered for "TQuery": sorts by the grid's sorted-column list in memory.
class TMemorySortFeaturesEh : public TDatasetFeaturesEh {
public:
    void ApplySorting(TDBGridEh& grid, TQuery& dataSet, bool isReopen) override;
};

} // namespace vantaro
