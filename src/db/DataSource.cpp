/*
 * Keeps two-way registrations between datasets, data sources and data links. Each setter removes
 * the object from the old owner's list, adds it to the new owner's list, and then announces an
 * active-state change. The dataset calls Notify on its sources, which passes the event to the
 * matching virtual hook of each link and then raises OnStateChange or OnDataChange. Both
 * destructors detach in both directions, so no list keeps a pointer to a destroyed object.
 */
#include "db/DataSource.h"

#include "db/Query.h"

#include <algorithm>

namespace vantaro {

// Detaching takes this link out of its source's list, so the source never calls a destroyed link.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source)
{
    // Setting the same source again does nothing: no duplicate entry is added and no ActiveChanged
    // fires.
    if (source == source_)
        return;
    if (source_) {
        auto& links = source_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    source_ = source;
    if (source_)
        source_->links_.push_back(this);
    // Fires even when the new source is null, so a control learns that it has lost its data.
    ActiveChanged();
}

TQuery* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

bool TDataLink::Active() const
{
    return source_ && source_->Enabled() && source_->DataSet() && source_->DataSet()->Active();
}

TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
    // Iterates over a copy because each SetDataSource(nullptr) call erases that link from links_.
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TQuery* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_) {
        auto& sources = dataSet_->sources_;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->sources_.push_back(this);
    Notify(TDataEvent::ActiveChanged);
}

void TDataSource::SetEnabled(bool value)
{
    if (value == enabled_)
        return;
    enabled_ = value;
    Notify(TDataEvent::ActiveChanged);
}

void TDataSource::Notify(TDataEvent event, int distance, TField* field)
{
    // A disabled source passes on only ActiveChanged, which SetEnabled itself sends, so links
    // still learn that Active() changed.
    if (!enabled_ && event != TDataEvent::ActiveChanged)
        return;
    // A copy again, so the loop stays valid if a hook attaches or detaches links while it runs.
    for (TDataLink* link : std::vector<TDataLink*>(links_)) {
        switch (event) {
        case TDataEvent::ActiveChanged: link->ActiveChanged(); break;
        case TDataEvent::DataSetChanged: link->DataSetChanged(); break;
        case TDataEvent::DataSetScrolled: link->DataSetScrolled(distance); break;
        case TDataEvent::LayoutChanged: link->LayoutChanged(); break;
        case TDataEvent::RecordChanged: link->RecordChanged(field); break;
        case TDataEvent::EditingChanged: link->EditingChanged(); break;
        case TDataEvent::RecordsAdded: link->RecordsAdded(); break;
        }
    }
    if (event == TDataEvent::ActiveChanged)
        OnStateChange(*this);
    else if (event == TDataEvent::DataSetChanged || event == TDataEvent::DataSetScrolled
             || event == TDataEvent::RecordChanged)
        OnDataChange(*this, field);
}

} // namespace vantaro
