/*
 * Keeps sum, average and count totals over one dataset's field values in step with that dataset.
 * Items report their changes to the collection; outside an update bracket the collection fires
 * OnChanged, which the producer sets to RecalcAll. While active, the producer chains its own
 * handlers before or after the dataset's previous ones. It rebuilds every total with RecalcAll
 * when the dataset opens, finishes loading or changes its filter. Between full recalculations it
 * adjusts totals one record at a time: AfterEdit and AfterInsert snapshot the record's old
 * contribution in OldValue, AfterPost swaps it for the new one, and BeforeDelete takes it out.
 */
#include "grid/SumList.h"

#include "base/Rounding.h"
#include "base/TextOps.h"

#include <algorithm>

namespace vantaro {

// ---- items -----------------------------------------------------------------------------------------

void TDBSum::SetFieldName(const std::string& v) {
    // Setting the same name again reports nothing; a real change goes through the owning
    // collection, and so by default to the producer's RecalcAll.
    if (v == fieldName_) return;
    fieldName_ = v;
    if (owner_) owner_->Changed();
}

void TDBSum::SetGroupOperation(TGroupOperation v) {
    if (v == operation_) return;
    operation_ = v;
    if (owner_) owner_->Changed();
}

TDBSum& TDBSumCollection::Add() {
    items_.push_back(std::make_unique<TDBSum>(this));
    Changed();
    return *items_.back();
}

// An item that is not in the list is ignored and reports no change; a found item is destroyed, so
// pointers to it go stale.
void TDBSumCollection::Remove(TDBSum* item) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == item; });
    if (it == items_.end()) return;
    items_.erase(it);
    Changed();
}

void TDBSumCollection::Clear() {
    // Clearing a list that is already empty reports nothing.
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

TDBSum* TDBSumCollection::GetSumByOpAndFName(TGroupOperation op, const std::string& fieldName) const {
    for (const auto& s : items_)
        if (s->GroupOperation() == op && SameText(s->FieldName(), fieldName)) return s.get();
    return nullptr;
}

void TDBSumCollection::EndUpdate() {
    // EndUpdate at depth zero does nothing, and only the call that closes the outermost bracket
    // fires, and only when a change was noted inside. Example: BeginUpdate, BeginUpdate, Add,
    // EndUpdate, EndUpdate fires one Changed, at the second EndUpdate.
    if (updateCount_ > 0 && --updateCount_ == 0 && pending_) Changed();
}

void TDBSumCollection::Changed() {
    // Inside a bracket the change is only noted; the pending flag is cleared each time a change is
    // actually reported.
    if (updateCount_ > 0) {
        pending_ = true;
        return;
    }
    pending_ = false;
    if (OnChanged) OnChanged();
}

// ---- the producer ----------------------------------------------------------------------------------

TDBSumListProducer::TDBSumListProducer(TQuery* dataSet) : dataSet_(dataSet) {
    // Any change to the items rebuilds every total.
    sums_.OnChanged = [this] { RecalcAll(); };
}

TDBSumListProducer::~TDBSumListProducer() {
    // The handler is dropped first, so a change reported from here on cannot call RecalcAll on a
    // producer being destroyed; then the dataset gets its previous handlers back.
    sums_.OnChanged = nullptr;
    UnhookEvents();
}

void TDBSumListProducer::SetDataSet(TQuery* dataSet) {
    if (dataSet == dataSet_) return;
    const bool wasActive = active_;
    // The list is switched off against the old dataset first, so its previous handlers return
    // there before the pointer changes.
    SetActive(false);
    dataSet_ = dataSet;
    if (wasActive) SetActive(true);
}

void TDBSumListProducer::SetActive(bool value) {
    if (value == active_) return;
    // active_ is set before hooking because RecalcAll returns at once while it is false.
    active_ = value;
    if (value) {
        HookEvents();
        RecalcAll();
    } else {
        UnhookEvents();
        ClearSumValues();
    }
}

void TDBSumListProducer::HookEvents() {
    // A second hook would save this list's own handlers as the previous ones, so it returns early.
    // With no dataset nothing is hooked and hooked_ stays false, which also keeps RecalcAll from
    // running.
    if (hooked_ || !dataSet_) return;
    TQuery& ds = *dataSet_;
    // Handlers that do their own work first pass on afterwards, and the other way round.
    savedAfterEdit_ = ds.AfterEdit.Set([this](TQuery& q) { OnAfterEdit(); if (savedAfterEdit_) savedAfterEdit_(q); });
    savedAfterInsert_ = ds.AfterInsert.Set([this](TQuery& q) { OnAfterInsert(); if (savedAfterInsert_) savedAfterInsert_(q); });
    savedAfterOpen_ = ds.AfterOpen.Set([this](TQuery& q) { RecalcAll(); if (savedAfterOpen_) savedAfterOpen_(q); });
    savedAfterLoad_ = ds.AfterLoad.Set([this](TQuery& q) { RecalcAll(); if (savedAfterLoad_) savedAfterLoad_(q); });
    savedAfterPost_ = ds.AfterPost.Set([this](TQuery& q) { OnAfterPost(); if (savedAfterPost_) savedAfterPost_(q); });
    savedAfterClose_ = ds.AfterClose.Set([this](TQuery& q) { OnAfterClose(); if (savedAfterClose_) savedAfterClose_(q); });
    // Scroll and delete run the previous handler first. Because this is BeforeDelete, the delete
    // adjustment still sees the record that is about to go.
    savedAfterScroll_ = ds.AfterScroll.Set([this](TQuery& q) { if (savedAfterScroll_) savedAfterScroll_(q); OnAfterScroll(); });
    savedBeforeDelete_ = ds.BeforeDelete.Set([this](TQuery& q) { if (savedBeforeDelete_) savedBeforeDelete_(q); OnBeforeDelete(); });
    savedAfterCancel_ = ds.AfterCancel.Set([this](TQuery& q) { if (savedAfterCancel_) savedAfterCancel_(q); });
    hooked_ = true;
}

void TDBSumListProducer::UnhookEvents() {
    // With no hooks, or with no dataset, there is nothing to restore, but the flag is still reset.
    if (!hooked_ || !dataSet_) {
        hooked_ = false;
        return;
    }
    TQuery& ds = *dataSet_;
    // Each dataset event gets back the handler it had before HookEvents.
    ds.AfterEdit.Set(std::move(savedAfterEdit_));
    ds.AfterInsert.Set(std::move(savedAfterInsert_));
    ds.AfterOpen.Set(std::move(savedAfterOpen_));
    ds.AfterLoad.Set(std::move(savedAfterLoad_));
    ds.AfterPost.Set(std::move(savedAfterPost_));
    ds.AfterClose.Set(std::move(savedAfterClose_));
    ds.AfterScroll.Set(std::move(savedAfterScroll_));
    ds.BeforeDelete.Set(std::move(savedBeforeDelete_));
    ds.AfterCancel.Set(std::move(savedAfterCancel_));
    hooked_ = false;
}

void TDBSumListProducer::Notify() {
    if (SumListChanged) SumListChanged();
}

void TDBSumListProducer::ClearSumValues() {
    // Unlike RecalcAll and OnAfterClose, this also forgets the edit snapshot in OldValue and
    // OldVarValue.
    for (int i = 0; i < sums_.Count(); ++i) {
        TDBSum& s = sums_.Items(i);
        s.SumValue.Clear();
        s.AvgSum.Clear();
        s.OldValue.Clear();
        s.AvgCount = 0;
        s.OldVarValue = Variant();
    }
    Notify();
}

void TDBSumListProducer::RememberFilter() {
    // This is the filter state at the last full recalculation; OnAfterScroll compares against it.
    filtered_ = dataSet_ && dataSet_->Filtered;
    filter_ = dataSet_ ? dataSet_->Filter : std::string();
}

// The value is converted through a double into the fixed-point total.
TFixedTotal TDBSumListProducer::Fixed(const Variant& v) { return TFixedTotal::Of(v.ToDouble()); }

void TDBSumListProducer::RecomputeAverage(TDBSum& s) {
    // The mean of the exact sum, rounded to the unit (halves to even).
    if (s.AvgCount <= 0 || !s.AvgSum.Valid()) {
        s.SumValue = s.AvgSum.Valid() ? TFixedTotal() : s.AvgSum;
        return;
    }
    const TFixedUnits n = s.AvgCount, u = s.AvgSum.Units();
    // Integer division truncates toward zero, so the remainder takes the sign of u. The quotient
    // moves away from zero when the remainder is more than half of n, or exactly half with an odd
    // quotient. Example: u = 7, n = 2 gives q = 3 and r = 1; twice = 2 = n and q is odd, so the
    // result is 4. For u = 5, q = 2 is even and stays 2. For u = -7, q = -3 and r = -1, giving -4.
    TFixedUnits q = u / n, r = u % n;
    const TFixedUnits twice = (r < 0 ? -r : r) * 2;
    if (twice > n || (twice == n && (q % 2) != 0)) q += u < 0 ? -1 : 1;
    s.SumValue = TFixedTotal::OfUnits(q);
}

Variant TDBSumListProducer::FieldValue(const TDBSum& sum) const {
    // The field is looked up by name on each call, and its value is the one in the current record.
    TField& f = dataSet_->FieldByName(sum.FieldName());
    return f.IsNull() ? Variant::Null() : f.AsVariant();
}

void TDBSumListProducer::RecalcAll() {
    // Nothing happens unless the list is active and hooked to an open dataset and is not skipped
    // for design.
    if (!active_ || !hooked_ || !dataSet_ || !dataSet_->Active() || SkipForDesign()) return;
    TQuery& ds = *dataSet_;
    for (int i = 0; i < sums_.Count(); ++i) {
        TDBSum& s = sums_.Items(i);
        // Only the totals are cleared; OldValue and OldVarValue from an edit in progress are kept.
        s.SumValue.Clear();
        s.AvgSum.Clear();
        s.AvgCount = 0;
    }
    // A result still being read has no totals yet: they come once its last row is read.
    if (ds.Loading()) {
        Notify();
        return;
    }
    if (OnRecalcAll) OnRecalcAll(*this);
    // With ExternalRecalc, OnRecalcAll is left to fill the totals. OnAfterRecalcAll and
    // SumListChanged are not called on this path; only the filter is remembered.
    if (ExternalRecalc) {
        RememberFilter();
        return;
    }
    struct Work {
        TDBSum* sum;
        TField* field;
    };
    std::vector<Work> work;
    for (int i = 0; i < sums_.Count(); ++i) {
        TDBSum& s = sums_.Items(i);
        // Items without a field are skipped, except counts, which then count every record with
        // field left as nullptr.
        if (s.FieldName().empty() && s.GroupOperation() != TGroupOperation::goCount) continue;
        work.push_back({&s, s.FieldName().empty() ? nullptr : &ds.FieldByName(s.FieldName())});
    }
    if (!work.empty()) {
        recalculating_ = true;
        // The records are read where they stand: the current record stays current and nothing is
        // told about a walk.
        const int n = ds.RecordCount();
        // Rows are addressed by index from 0 to RecordCount - 1 through CellAt.
        for (int r = 0; r < n; ++r) {
            for (Work& w : work) {
                TDBSum& s = *w.sum;
                bool isNull = true;
                double value = 0;
                if (w.field) {
                    TCell c = ds.CellAt(w.field->Index(), r);
                    switch (c.Tag) {
                    case TCellTag::Null: break;
                    case TCellTag::Int: isNull = false; value = static_cast<double>(c.Int); break;
                    case TCellTag::Float: isNull = false; value = c.Float; break;
                    case TCellTag::Text: {
                        // Text cells use the field's own float conversion, made while a reader for
                        // row r exists.
                        TRecordReader reader(ds, r);
                        isNull = false;
                        value = w.field->AsFloat();
                        break;
                    }
                    }
                }
                switch (s.GroupOperation()) {
                case TGroupOperation::goSum:
                    if (!isNull) s.SumValue.Add(value);
                    break;
                case TGroupOperation::goAvg:
                    if (!isNull) s.AvgSum.Add(value);
                    if (!isNull) ++s.AvgCount;
                    break;
                case TGroupOperation::goCount:
                    // Each counted record adds one unit. Example: with three records of which one
                    // has a null field, a field count ends at 20000, that is 2.
                    if (!w.field || !isNull) s.SumValue.AddUnits(kFixedPointOne);
                    break;
                }
            }
        }
        // Averages are rounded once, after every row has been added.
        for (Work& w : work)
            if (w.sum->GroupOperation() == TGroupOperation::goAvg) RecomputeAverage(*w.sum);
    }
    if (OnAfterRecalcAll) OnAfterRecalcAll(*this);
    RememberFilter();
    recalculating_ = false;
    Notify();
}

void TDBSumListProducer::OnAfterScroll() {
    if (recalculating_ || !dataSet_) return;
    // A recalculation runs only when filtering was switched on or off, or when the filter text
    // changed while filtering is on. A text change while filtering is off does nothing.
    if (dataSet_->Filtered != filtered_ || (dataSet_->Filtered && dataSet_->Filter != filter_)) RecalcAll();
}

void TDBSumListProducer::OnAfterClose() {
    // Totals are cleared, but unlike ClearSumValues the edit snapshot is kept.
    for (int i = 0; i < sums_.Count(); ++i) {
        TDBSum& s = sums_.Items(i);
        s.SumValue.Clear();
        s.AvgSum.Clear();
        s.AvgCount = 0;
    }
    Notify();
}

void TDBSumListProducer::OnAfterEdit() {
    for (int i = 0; i < sums_.Count(); ++i) {
        TDBSum& s = sums_.Items(i);
        if (s.GroupOperation() == TGroupOperation::goCount) {
            // A count's snapshot is one unit when the record is counted (it has no field, or its
            // field is non-null) and zero otherwise.
            s.OldValue = TFixedTotal::OfUnits(!s.FieldName().empty() && FieldValue(s).IsNull() ? 0 : kFixedPointOne);
            continue;
        }
        if (s.FieldName().empty()) continue;
        Variant v = FieldValue(s);
        // OldVarValue keeps the raw value, so OnAfterPost can tell whether the record was counted
        // in an average.
        s.OldValue = v.IsNull() ? TFixedTotal() : Fixed(v);
        s.OldVarValue = v;
    }
}

void TDBSumListProducer::OnAfterInsert() {
    for (int i = 0; i < sums_.Count(); ++i) {
        TDBSum& s = sums_.Items(i);
        // A new record has contributed nothing yet, so its snapshot is empty and its old value is
        // null. Only a field count whose field already holds a value starts at one unit.
        s.OldValue = TFixedTotal();
        s.OldVarValue = Variant::Null();
        if (s.GroupOperation() == TGroupOperation::goCount && !s.FieldName().empty() && !FieldValue(s).IsNull())
            s.OldValue = TFixedTotal::OfUnits(kFixedPointOne);
    }
}

void TDBSumListProducer::OnAfterPost() {
    for (int i = 0; i < sums_.Count(); ++i) {
        TDBSum& s = sums_.Items(i);
        switch (s.GroupOperation()) {
        case TGroupOperation::goSum: {
            if (s.FieldName().empty()) break;
            Variant v = FieldValue(s);
            // The old contribution comes out and the new value goes in: editing 5 to 8 subtracts
            // 50000 and adds 80000, a net rise of 3.
            s.SumValue.Subtract(s.OldValue);
            if (!v.IsNull()) s.SumValue.Add(v.ToDouble());
            break;
        }
        case TGroupOperation::goAvg: {
            if (s.FieldName().empty()) break;
            Variant v = FieldValue(s);
            const bool wasNull = s.OldVarValue.IsEmptyOrNull();
            // The non-null count moves only when the value changes between null and non-null.
            if (v.IsNull() && !wasNull) --s.AvgCount;
            if (!v.IsNull() && wasNull) ++s.AvgCount;
            const double now = v.IsNull() ? 0.0 : v.ToDouble();
            s.AvgSum.Subtract(s.OldValue);
            s.AvgSum.Add(now);
            RecomputeAverage(s);
            break;
        }
        case TGroupOperation::goCount: {
            // After an edit, a counted record's one-unit snapshot cancels the unit added back.
            // After an insert the snapshot is empty, so a count without a field rises by one.
            s.SumValue.Subtract(s.OldValue);
            if (s.FieldName().empty() || !FieldValue(s).IsNull()) s.SumValue.AddUnits(kFixedPointOne);
            break;
        }
        }
    }
    Notify();
}

void TDBSumListProducer::OnBeforeDelete() {
    // This runs before the record goes, so FieldValue still reads the record being deleted.
    for (int i = 0; i < sums_.Count(); ++i) {
        TDBSum& s = sums_.Items(i);
        switch (s.GroupOperation()) {
        case TGroupOperation::goSum: {
            if (s.FieldName().empty()) break;
            Variant v = FieldValue(s);
            if (!v.IsNull()) s.SumValue.Subtract(v.ToDouble());
            break;
        }
        case TGroupOperation::goAvg: {
            if (s.FieldName().empty()) break;
            Variant v = FieldValue(s);
            if (!v.IsNull()) {
                s.AvgSum.Subtract(v.ToDouble());
                --s.AvgCount;
            }
            // This recomputes even when the value was null, which leaves the average as it was.
            RecomputeAverage(s);
            break;
        }
        case TGroupOperation::goCount:
            if (s.FieldName().empty() || !FieldValue(s).IsNull()) s.SumValue.SubtractUnits(kFixedPointOne);
            break;
        }
    }
    Notify();
}

} // namespace vantaro
