// TDataSource binds a dataset to the controls that show it (the grid); TDataLink is what a control
// implements to hear about the dataset: opened or closed, data changed, moved, layout changed.
#pragma once

#include "db/Events.h"

#include <vector>

namespace vantaro {

class TQuery;
class TField;
class TDataSource;

enum class TDataEvent { ActiveChanged, DataSetChanged, DataSetScrolled, LayoutChanged, RecordChanged, EditingChanged, RecordsAdded };

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TQuery* DataSet() const;
    // The dataset is there, open, and the source is enabled.
    bool Active() const;

    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled(int /*distance*/) {}
    virtual void LayoutChanged() {}
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void EditingChanged() {}
    // More rows of the result were read behind the open (the current record did not move).
    virtual void RecordsAdded() {}

private:
    friend class TDataSource;
    TDataSource* source_ = nullptr;
};

class TDataSource {
public:
    TDataSource() = default;
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TQuery* DataSet() const { return dataSet_; }
    void SetDataSet(TQuery* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);

    // Fired alongside the links: data or position changed (field is set for a one-field change),
    // and open/closed state changed.
    TEvent<TDataSource&, TField*> OnDataChange;
    TEvent<TDataSource&> OnStateChange;

    // Sent by the dataset; passes the event to every link (distance for DataSetScrolled).
    void Notify(TDataEvent event, int distance = 0, TField* field = nullptr);

private:
    friend class TDataLink;
    std::vector<TDataLink*> links_;
    TQuery* dataSet_ = nullptr;
    bool enabled_ = true;
};

} // namespace vantaro
