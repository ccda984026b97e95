/*
 * Keeps aggregate running values inside the data band they cover, keyed by a separator-joined
 * text. During a registration pass, RegisterAggregates evaluates each footer call with
 * state.Preparing set, so AggregateCall creates the key in the data band's list and links the
 * footer to that band. While printing, AccumulateAggregates adds each record into the entries,
 * AggregateCall reads a footer's value through its link, and ResetAggregates returns the footer's
 * entries to their initial values. Runs counts the values each entry took in and drives both AVG
 * and the first-value rule of MIN and MAX.
 */
#include "report/script/Aggregates.h"

#include "base/TextOps.h"
#include "report/script/Parser.h"
#include "report/script/ValueLookup.h"

namespace vantaro {

namespace {

// The field separator inside aggregate keys; every field, the last one included, is followed by
// it.
constexpr char kSep = '\x01';

struct AggregateKey {
    std::string column; // empty for keys that are not cross-tab keys
    std::string band;
    int code = 0;
    std::string expression;
    std::string flag;
};

// True only for a non-empty run of ASCII digits.
bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Only text followed by kSep becomes a field. For example, Rest("Footer1", fragg::Sum, "[Amount]",
// "") splits into "Footer1", the one-byte code 11, "[Amount]" and an empty flag; with a leading
// "3" field, column is "3". The key is rejected when fewer than four fields follow the column or
// the code field is not exactly one byte long.
bool ParseKey(const std::string& key, AggregateKey& k)
{
    std::vector<std::string> f;
    std::size_t start = 0, sep;
    while ((sep = key.find(kSep, start)) != std::string::npos) {
        f.push_back(key.substr(start, sep - start));
        start = sep + 1;
    }
    std::size_t i = 0;
    // Band names start with a letter, so a leading number is a column field.
    if (!f.empty() && AllDigits(f[0]))
        k.column = f[i++];
    if (f.size() < i + 4 || f[i + 1].size() != 1)
        return false;
    k.band = f[i];
    // The byte is read as unsigned, so it gives back the code that Rest stored.
    k.code = static_cast<unsigned char>(f[i + 1][0]);
    k.expression = f[i + 2];
    k.flag = f[i + 3];
    return true;
}

std::string Rest(const std::string& band, int code, const std::string& expression, const std::string& flag)
{
    // The code is stored as a single byte, which is why ParseKey insists on a one-byte field.
    return band + kSep + static_cast<char>(code) + kSep + expression + kSep + flag + kSep;
}

// Maps a footer kind to the data kind that an aggregate without a band argument belongs to. Any
// other footer kind gives -1, which matches no band.
int DefaultDataKind(int footerKind)
{
    switch (footerKind) {
    case frbt::ReportSummary:
    case frbt::PageFooter:
    case frbt::MasterFooter:
    case frbt::GroupFooter: return frbt::MasterData;
    case frbt::DetailFooter: return frbt::DetailData;
    case frbt::SubDetailFooter: return frbt::SubDetailData;
    case frbt::CrossFooter: return frbt::CrossData;
    default: return -1;
    }
}

} // namespace

std::vector<int> AggregateFooterKinds(int dataKind)
{
    using namespace frbt;
    switch (dataKind) {
    case MasterData: return {PageFooter, ColumnFooter, MasterFooter, GroupFooter, ReportSummary};
    case DetailData: return {PageFooter, ColumnFooter, MasterFooter, DetailFooter, GroupFooter, ReportSummary};
    case SubDetailData:
        return {PageFooter, ColumnFooter, MasterFooter, DetailFooter, SubDetailFooter, GroupFooter, ReportSummary};
    default: return {};
    }
}

// MIN starts far above any expected value, while SUM, AVG, COUNT and MAX start at 0.
// AccumulateAggregates still takes the first value outright for MIN and MAX.
Variant AggregateInitialValue(int code) { return code == fragg::Min ? Variant(1e300) : Variant(0); }

void AggregateCall(const TfrAggregateState& state, int code, const Variant& p1, const Variant& p2, const Variant& p3,
                   Variant& val)
{
    // COUNT has no expression: its first argument is the band and its second the flag. The other
    // functions take expression, band and flag.
    const bool count = code == fragg::Count;
    const std::string expression = p1.ToString();
    const std::string bandArg = count ? p1.ToString() : p2.ToString();
    const std::string flag = count ? p2.ToString() : p3.ToString();
    TfrAggregateBand* f = state.CurrentBand;

    // Registration leaves val untouched and only records the key.
    if (state.Preparing) {
        TfrAggregateBand* d = state.DataBand;
        if (!f || !d)
            return;
        std::string band = Trim(bandArg);
        // When no band is named, the call belongs to the data band only if that band is the kind
        // this footer aggregates; for example, a group footer registers with a MasterData band.
        if (band.empty()) {
            if (DefaultDataKind(f->Typ()) != d->Typ())
                return;
            band = d->Name();
        }
        if (!SameText(band, d->Name()))
            return;
        // A footer holding cross-tab objects registers a column-"0" template, which
        // AccumulateAggregates copies for each column.
        const bool cross = f->Typ() != frbt::CrossFooter && f->HoldsCrossObjects();
        const std::string key = (cross ? std::string("0") + kSep : std::string()) + Rest(f->Name(), code, expression, flag);
        d->Aggregates.SetVar(key, AggregateInitialValue(code));
        // Runs is keyed by the name the list reports for this key, the same name
        // AccumulateAggregates uses.
        d->Runs[d->Aggregates.Name(d->Aggregates.IndexOf(key))] = 0;
        f->Link = d;
        return;
    }

    if (!f || !f->Link)
        return;
    // In a cross-tab the current band links to its row band, and the row's link is the
    // accumulating data band; the current column picks that column's entry.
    if (f->Typ() == frbt::CrossData) {
        TfrAggregateBand* row = f->Link;
        if (!row->Link)
            return;
        val = AggregateValue(*row->Link,
                             std::to_string(state.Column) + kSep + Rest(row->Name(), code, expression, flag));
        return;
    }
    val = AggregateValue(*f->Link, Rest(f->Name(), code, expression, flag));
}

void RegisterAggregates(TfrAggregateState& state, TfrAggregateBand& data, TfrAggregateBand& footer,
                        const std::vector<std::string>& calls, TfrParser& parser, TfrValueLookup* lookup)
{
    // The saved copies come back in Restore's destructor, so even an exception from Evaluate
    // leaves state and the lookup flag as they were.
    const TfrAggregateState saved = state;
    const bool savedFlag = lookup && lookup->PreparingAggregates;
    struct Restore {
        TfrAggregateState& state;
        TfrAggregateState saved;
        TfrValueLookup* lookup;
        bool flag;
        ~Restore()
        {
            state = saved;
            if (lookup)
                lookup->PreparingAggregates = flag;
        }
    } restore{state, saved, lookup, savedFlag};
    state.Preparing = true;
    state.DataBand = &data;
    state.CurrentBand = &footer;
    if (lookup)
        lookup->PreparingAggregates = true;
    for (const std::string& call : calls)
        parser.Evaluate(call);
}

void AccumulateAggregates(TfrAggregateBand& data, TfrParser& parser, int column)
{
    TfrVariables& list = data.Aggregates;
    const bool hidden = !data.Visible();
    std::string lastExpression;
    Variant lastValue;
    bool cached = false;
    const int count = list.Count(); // per-column entries added below need no pass of their own
    for (int i = 0; i < count; ++i) {
        AggregateKey k;
        if (!ParseKey(list.Name(i), k))
            continue;
        int index = i;
        // Without a column, only plain keys take part. With one, each column-"0" template is
        // redirected to this column's own entry, which is created at the initial value the first
        // time that column is seen.
        if (column <= 0) {
            if (!k.column.empty())
                continue;
        } else {
            if (k.column != "0")
                continue;
            const std::string own = std::to_string(column) + kSep + Rest(k.band, k.code, k.expression, k.flag);
            index = list.IndexOf(own);
            if (index < 0) {
                list.Add(own, AggregateInitialValue(k.code));
                index = list.Count() - 1;
            }
        }
        Variant value;
        if (k.code != fragg::Count) {
            // Consecutive entries with the same expression share one evaluation, and a null result
            // counts as 0.
            if (!cached || k.expression != lastExpression) {
                lastValue = parser.Evaluate(k.expression);
                lastExpression = k.expression;
                cached = true;
            }
            value = lastValue.IsNull() ? Variant(0) : lastValue;
        }
        Variant running = list.Value(index);
        if (running.IsNull())
            running = Variant(0);
        // A hidden data band's record still counts toward entries whose flag is "1". The others
        // skip it and leave Runs unchanged.
        if (hidden && Trim(k.flag) != "1")
            continue;
        int& runs = data.Runs[list.Name(index)];
        switch (k.code) {
        case fragg::Sum:
        case fragg::Avg: running = running + value; break;
        // The first value stands on its own: a maximum of negative amounts is not the starting 0.
        case fragg::Min:
            if (runs == 0 || Variant::Compare(value, running) < 0)
                running = value;
            break;
        // For example, with values -3 then -7, runs 0 takes -3 and -7 is not greater, so MAX ends
        // at -3 and not at the initial 0.
        case fragg::Max:
            if (runs == 0 || Variant::Compare(value, running) > 0)
                running = value;
            break;
        case fragg::Count: running = running + Variant(1); break;
        default: break;
        }
        list.SetValue(index, running);
        // Counts only the values actually taken in, which is the divisor of AVG.
        ++runs;
    }
    // Per-column passes leave RecordCount alone, so one record is not counted once per column.
    if (column <= 0)
        ++data.RecordCount;
}

Variant AggregateValue(const TfrAggregateBand& data, const std::string& key)
{
    // An unknown key reads as 0.
    const Variant* v = data.Aggregates.Find(key);
    if (!v)
        return Variant(0);
    AggregateKey k;
    if (ParseKey(key, k) && k.code == fragg::Avg) {
        // No values yet: the average of nothing is shown as 0 instead of failing on the division.
        const auto runs = data.Runs.find(key);
        if (runs == data.Runs.end() || runs->second == 0)
            return Variant(0);
        // For example, a sum of 30 over 4 runs returns 30 / 4 in Variant arithmetic.
        return *v / Variant(runs->second);
    }
    return *v;
}

// Called with the footer, whose link leads to the data band. Every entry whose band field names
// this footer restarts, per-column copies included; other footers' entries on the same band keep
// running.
void ResetAggregates(TfrAggregateBand& band)
{
    TfrAggregateBand* data = band.Link;
    if (!data)
        return;
    TfrVariables& list = data->Aggregates;
    const std::string name = band.Name();
    for (int i = 0; i < list.Count(); ++i) {
        AggregateKey k;
        if (ParseKey(list.Name(i), k) && SameText(k.band, name)) {
            list.SetValue(i, AggregateInitialValue(k.code));
            data->Runs[list.Name(i)] = 0;
        }
    }
    // The record counter restarts for the whole data band, whichever footer reset it.
    data->RecordCount = 0;
}

} // namespace vantaro
