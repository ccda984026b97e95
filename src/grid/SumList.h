// Totals over a dataset: a sum list hooks the dataset's events, recalculates every total when the
// dataset opens or its filter changes, and adjusts them when a record is edited, inserted, posted or
// deleted. Totals are signed 64-bit fixed point, value x 10000.
#pragma once

#include "base/FixedTotal.h"
#include "db/Query.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TDBSumCollection;

enum class TGroupOperation : std::uint8_t { goSum, goAvg, goCount };

inline constexpr std::int64_t kFixedPointOne = 10000;

class TDBSum {
public:
    explicit TDBSum(TDBSumCollection* owner) : owner_(owner) {}

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& v);
    TGroupOperation GroupOperation() const { return operation_; }
    void SetGroupOperation(TGroupOperation v);

    // The displayed total (value x 10000, exact).
    TFixedTotal SumValue;
    // Averages: running sum (x 10000) and the number of non-null values.
    TFixedTotal AvgSum;
    std::int64_t AvgCount = 0;
    // The current record's contribution before an edit, and its value.
    TFixedTotal OldValue;
    Variant OldVarValue;

private:
    TDBSumCollection* owner_;
    std::string fieldName_;
    TGroupOperation operation_ = TGroupOperation::goSum;
};

class TDBSumCollection {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TDBSum& Items(int i) const { return *items_.at(static_cast<std::size_t>(i)); }
    TDBSum& Add();
    void Remove(TDBSum* item);
    void Clear();
    // The first item with this operation and field name (letter case ignored); nullptr when none.
    TDBSum* GetSumByOpAndFName(TGroupOperation op, const std::string& fieldName) const;
    // Changes inside a bracket are reported once, at the outermost end.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    // Fired after a change of the items (not inside an update bracket).
    std::function<void()> OnChanged;
    void Changed();

private:
    std::vector<std::unique_ptr<TDBSum>> items_;
    int updateCount_ = 0;
    bool pending_ = false;
};

class TDBSumListProducer {
public:
    explicit TDBSumListProducer(TQuery* dataSet = nullptr);
    virtual ~TDBSumListProducer();
    TDBSumListProducer(const TDBSumListProducer&) = delete;
    TDBSumListProducer& operator=(const TDBSumListProducer&) = delete;

    TQuery* DataSet() const { return dataSet_; }
    // Changing the dataset deactivates, rebinds and reactivates when the list was active.
    void SetDataSet(TQuery* dataSet);
    bool Active() const { return active_; }
    // True hooks the dataset's events and recalculates; false puts the previous handlers back and
    // zeroes every total.
    void SetActive(bool value);
    // The application supplies the totals itself (in OnRecalcAll).
    bool ExternalRecalc = false;
    bool VirtualRecords = false;

    TDBSumCollection& SumCollection() { return sums_; }
    const TDBSumCollection& SumCollection() const { return sums_; }

    void RecalcAll();
    void ClearSumValues();

    std::function<void(TDBSumListProducer&)> OnRecalcAll;
    std::function<void(TDBSumListProducer&)> OnAfterRecalcAll;
    // Totals changed.
    std::function<void()> SumListChanged;

protected:
    // The base class does nothing while its owner is being designed; the grid's list works there too.
    virtual bool SkipForDesign() const { return false; }

private:
    void HookEvents();
    void UnhookEvents();
    void Notify();
    void RememberFilter();
    // The value of the item's field in the current record, or null.
    Variant FieldValue(const TDBSum& sum) const;
    // value x 10000 for a non-null value.
    static TFixedTotal Fixed(const Variant& v);
    static void RecomputeAverage(TDBSum& s);

    void OnAfterEdit();
    void OnAfterInsert();
    void OnAfterPost();
    void OnBeforeDelete();
    void OnAfterScroll();
    void OnAfterClose();

    TQuery* dataSet_ = nullptr;
    bool active_ = false;
    bool hooked_ = false;
    bool recalculating_ = false;
    bool filtered_ = false;
    std::string filter_;
    TDBSumCollection sums_;
    TDataSetNotifyEvent::Handler savedAfterEdit_, savedAfterInsert_, savedAfterOpen_, savedAfterLoad_, savedAfterPost_,
        savedAfterScroll_, savedBeforeDelete_, savedAfterClose_, savedAfterCancel_;
};

// The grid's sum list: created inactive.
class TDBGridEhSumList : public TDBSumListProducer {
public:
    TDBGridEhSumList() = default;
};

} // namespace vantaro
