/*
 * Cursors the band engine walks. The base cursor counts records in RecNo, ends when a reCount
 * range reaches RangeEndCount (unless OnCheckEOF says otherwise), and leaves any real movement to
 * its events. The database cursor drives a query, and it keeps a bookmark so a range can begin or
 * end at the record that was current when Init ran. Init must come before iteration, and Exit
 * returns the query to that bookmarked record. Also turns a band's data-source text into a bound
 * dataset or into band=dataset pairs.
 */
#include "report/engine/Dataset.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "db/DataSource.h"

#include <cctype>
#include <climits>

namespace vantaro {

void TfrDataset::First() {
    RecNo = 0;
    if (OnFirst) OnFirst(this);
}

void TfrDataset::Next() {
    ++RecNo;
    // Once the count is reached, OnNext is no longer raised: with RangeEndCount 3, the third Next
    // brings RecNo to 3 and calls no event.
    if (!(RangeEnd == reCount && RecNo >= RangeEndCount) && OnNext) OnNext(this);
}

void TfrDataset::Prior() {
    --RecNo;
    if (OnPrior) OnPrior(this);
}

bool TfrDataset::Eof() {
    bool eof = RangeEnd == reCount && RecNo >= RangeEndCount;
    // OnCheckEOF gets the computed end state and may change it.
    if (OnCheckEOF) OnCheckEOF(this, eof);
    return eof;
}

void TfrDBDataSet::SetDataSet(TQuery* query) {
    dataSet_ = query;
    dataSource_ = nullptr;
}

void TfrDBDataSet::SetDataSource(TDataSource* source) {
    dataSource_ = source;
    if (source) dataSet_ = nullptr;
}

TQuery& TfrDBDataSet::GetDataSet() const {
    if (dataSource_ && dataSource_->DataSet()) return *dataSource_->DataSet();
    if (dataSet_) return *dataSet_;
    // Reached only when neither a data source with a query nor a direct query is set.
    throw Error("Unable to open dataset " + Name);
}

void TfrDBDataSet::Init() {
    TQuery& q = GetDataSet();
    if (OpenDataSource && !q.Active()) q.Open();
    if (OnOpen) OnOpen(this);
    // The record current at Init is remembered only when the range begins or ends there; otherwise
    // the bookmark is cleared.
    if (RangeBegin == rbCurrent || RangeEnd == reCurrent) Bookmark = q.GetBookmark();
    else Bookmark = TBookmark{};
    AtEnd = false;
}

void TfrDBDataSet::Exit() {
    TQuery& q = GetDataSet();
    // The query goes back to the remembered record only while it is still open and the bookmark is
    // valid; the bookmark is freed either way.
    if (!Bookmark.IsNone()) {
        if (q.Active() && q.BookmarkValid(Bookmark)) q.GotoBookmark(Bookmark);
        q.FreeBookmark(Bookmark);
    }
    if (OnClose) OnClose(this);
    if (CloseDataSource) q.Close();
}

void TfrDBDataSet::First() {
    TQuery& q = GetDataSet();
    if (RangeBegin == rbCurrent && !Bookmark.IsNone() && q.BookmarkValid(Bookmark)) q.GotoBookmark(Bookmark);
    else q.First();
    AtEnd = false;
    TfrDataset::First();
}

void TfrDBDataSet::Next() {
    TQuery& q = GetDataSet();
    AtEnd = false;
    if (RangeEnd == reCurrent) {
        // With a current-record end, Next on the bookmarked record sets AtEnd instead of moving,
        // so that record is the last one seen.
        if (!Bookmark.IsNone() && q.CompareBookmarks(q.GetBookmark(), Bookmark) == 0) {
            AtEnd = true;
            return;
        }
    }
    q.Next();
    TfrDataset::Next();
}

void TfrDBDataSet::Prior() {
    GetDataSet().Prior();
    TfrDataset::Prior();
}

bool TfrDBDataSet::Eof() {
    // The iteration ends on the record count, the query's own end, or the current-record stop,
    // whichever comes first.
    return TfrDataset::Eof() || GetDataSet().Eof() || AtEnd;
}

TfrBandDataset BindBandDataset(const std::string& text, const TfrDatasetFinder& find) {
    TfrBandDataset r;
    if (text.empty() || text.find(';') != std::string::npos) return r;
    if (text[0] >= '1' && text[0] <= '9') {
        long long n = 0;
        for (char c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c))) break;
            // Digits are read up to the first non-digit and the value is capped at INT_MAX: "12ab"
            // gives 12 records.
            n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
        }
        auto ds = std::make_unique<TfrUserDataset>();
        ds->RangeEnd = reCount;
        ds->RangeEndCount = static_cast<int>(n);
        r.Dataset = ds.get();
        r.Owned = std::move(ds);
    } else {
        r.Dataset = find ? find(text) : nullptr;
        // A missing finder and a name the finder cannot resolve both throw.
        if (!r.Dataset) throw Error("Missing " + text);
    }
    r.Dataset->Init();
    return r;
}

std::vector<std::pair<std::string, std::string>> CrossSourcePairs(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (text.find(';') == std::string_view::npos) return pairs;
    // A last pair without a closing ";" is still read: "A=Q1; B = Q2" gives (A, Q1) and (B, Q2).
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        pairs.emplace_back(Trim(std::string(pair.substr(0, eq))), Trim(std::string(pair.substr(eq + 1))));
    }
    return pairs;
}

std::string CrossSourceText(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string text;
    for (const auto& [band, dataset] : pairs) text += band + "=" + dataset + ";";
    return text;
}

} // namespace vantaro
