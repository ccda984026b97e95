// Aggregates SUM, AVG, MIN, MAX and COUNT: registration of the calls found in footers with the data
// band whose records they cover, accumulation per record, reading in the footer and reset after it.
// Bands are seen through TfrAggregateBand, which the band engine's preparation-time bands implement.
#pragma once

#include "base/Variant.h"
#include "report/script/Variables.h"

#include <map>
#include <string>
#include <vector>

namespace vantaro {

class TfrParser;
class TfrValueLookup;

// Band kinds that matter to aggregates.
namespace frbt {
inline constexpr int ReportSummary = 1;
inline constexpr int PageFooter = 3;
inline constexpr int MasterData = 5;
inline constexpr int MasterFooter = 6;
inline constexpr int DetailData = 8;
inline constexpr int DetailFooter = 9;
inline constexpr int SubDetailData = 11;
inline constexpr int SubDetailFooter = 12;
inline constexpr int ColumnFooter = 15;
inline constexpr int GroupFooter = 17;
inline constexpr int CrossData = 19;
inline constexpr int CrossFooter = 20;
} // namespace frbt

// Aggregate codes, as stored in keys.
namespace fragg {
inline constexpr int Sum = 11;
inline constexpr int Min = 12;
inline constexpr int Max = 13;
inline constexpr int Avg = 14;
inline constexpr int Count = 15;
} // namespace fragg

// A band as aggregates see it. Data bands own an aggregate list and a record counter; footers hold
// the link to the data band that accumulates their aggregates.
class TfrAggregateBand {
public:
    virtual ~TfrAggregateBand() = default;
    virtual std::string Name() const = 0;
    virtual int Typ() const = 0;
    // Holds objects placed from another band, that is, takes part in a cross-tab.
    virtual bool HoldsCrossObjects() const { return false; }
    // A data band hidden by its script or conditions answers false while it is hidden.
    virtual bool Visible() const { return true; }

    // Key: [column \1] band \1 code \1 expression \1 flag \1; value: the running result.
    TfrVariables Aggregates;
    // Per key: the values the entry has taken since it was last reset. An average divides by it,
    // so rows it skipped (hidden ones) or another footer's reset do not change it.
    std::map<std::string, int> Runs;
    int RecordCount = 0;
    TfrAggregateBand* Link = nullptr;
};

// What the band engine is doing, as the aggregate functions need to know it. One per script session,
// like the engine's own current band and page.
struct TfrAggregateState {
    bool Preparing = false;                  // the registration pass is running
    TfrAggregateBand* DataBand = nullptr;    // the data band the pass registers with
    TfrAggregateBand* CurrentBand = nullptr; // the band being prepared or printed
    int Column = 0;                          // current cross-tab column (1-based)
};
// The state of the calling thread's script session (ScriptSession.h), for callers outside the engine.
TfrAggregateState& AggregateState();

// The footer kinds scanned for aggregates of a data band of the given kind (master, detail,
// sub-detail); empty for other kinds.
std::vector<int> AggregateFooterKinds(int dataKind);

Variant AggregateInitialValue(int code);

// The aggregate functions themselves (p1..p3 are the argument texts), seeing the engine through the
// calling session's `state`. During the registration pass they register and leave `val`; while
// printing they read the running value.
void AggregateCall(const TfrAggregateState& state, int code, const Variant& p1, const Variant& p2, const Variant& p3,
                   Variant& val);

// The registration pass for one footer: evaluates each call found in it while `data` is the data
// band and `footer` the current band in `state` (the state of the session whose interpreter the
// parser calls), with the preparation flag (and the lookup's) set meanwhile.
void RegisterAggregates(TfrAggregateState& state, TfrAggregateBand& data, TfrAggregateBand& footer,
                        const std::vector<std::string>& calls, TfrParser& parser, TfrValueLookup* lookup = nullptr);

// After a data band printed (or skipped as hidden) a record: every entry accumulates. With a column
// number > 0 only the cross-tab entries of that column do, and the record counter stays.
void AccumulateAggregates(TfrAggregateBand& data, TfrParser& parser, int column = 0);

// The running value of a key; AVG divides by the number of values it summed (0 without any).
Variant AggregateValue(const TfrAggregateBand& data, const std::string& key);

// After a band printed: the entries it shows return to their initial values, and the linked data
// band's record counter to 0.
void ResetAggregates(TfrAggregateBand& band);

} // namespace vantaro
