// Report datasets: the small cursors the band engine iterates (first, next, prior, end test) with
// their record ranges; the event-driven and counting user dataset; the dataset over a database query;
// and turning a band's data-source text into a dataset.
#pragma once

#include "db/Query.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantaro {

class TDataSource;

enum TRangeBegin { rbFirst = 0, rbCurrent = 1 };
enum TRangeEnd { reLast = 0, reCurrent = 1, reCount = 2 };

class TfrDataset {
public:
    virtual ~TfrDataset() = default;

    std::string Name;
    TRangeBegin RangeBegin = rbFirst;
    TRangeEnd RangeEnd = reLast;
    int RangeEndCount = 0;
    std::function<void(TfrDataset*)> OnFirst, OnNext, OnPrior;
    std::function<void(TfrDataset* sender, bool& eof)> OnCheckEOF;
    int RecNo = 0;  // 0-based position within the iteration

    virtual void Init() {}
    virtual void Exit() {}
    virtual void First();
    virtual void Next();
    virtual void Prior();
    virtual bool Eof();
};

// Driven by its events; with RangeEnd = reCount and no events it yields RangeEndCount empty records.
class TfrUserDataset : public TfrDataset {};

class TfrDBDataSet : public TfrDataset {
public:
    bool OpenDataSource = true;
    bool CloseDataSource = false;
    std::function<void(TfrDataset*)> OnOpen, OnClose;
    TBookmark Bookmark;
    bool AtEnd = false;

    TQuery* DataSet() const { return dataSet_; }
    TDataSource* DataSource() const { return dataSource_; }
    // Setting one reference clears the other.
    void SetDataSet(TQuery* query);
    void SetDataSource(TDataSource* source);
    // The data source's query when it has one, else DataSet; throws "Unable to open dataset <name>".
    TQuery& GetDataSet() const;

    void Init() override;
    void Exit() override;
    void First() override;
    void Next() override;
    void Prior() override;
    bool Eof() override;

private:
    TQuery* dataSet_ = nullptr;
    TDataSource* dataSource_ = nullptr;
};

// A band's dataset: borrowed from the report's owner, or owned by the band (a record count).
struct TfrBandDataset {
    TfrDataset* Dataset = nullptr;
    std::unique_ptr<TfrDataset> Owned;
};

// Finds a report dataset by component name ("Name", "Form.Name", "Form.Comp.Name"); null when the
// name resolves to nothing.
using TfrDatasetFinder = std::function<TfrDataset*(const std::string& name)>;

// Binds a band's data-source text: "" and cross-tab lists (with ";") bind nothing, a text starting with
// a digit 1-9 is a virtual dataset of that many records, anything else a component name (Error
// "Missing <name>" when not found). A bound dataset is initialised at once.
TfrBandDataset BindBandDataset(const std::string& text, const TfrDatasetFinder& find);

// The band = dataset pairs of a cross-data band's data-source text ("Band1=Query1;Band2=Query2;"),
// names trimmed, pairs without "=" skipped. A text without ";" is a plain data source: no pairs.
std::vector<std::pair<std::string, std::string>> CrossSourcePairs(std::string_view text);
// The text of such pairs, each closed by ";" (empty for none).
std::string CrossSourceText(const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace vantaro
