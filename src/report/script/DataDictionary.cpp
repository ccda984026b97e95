/*
 * Holds a report's data dictionary. VarList stores variables grouped under category names that
 * begin with a blank, AliasList maps real dataset and dataset.field names to display aliases, and
 * BandSourceList does the same for band data sources. Lookup code calls IsVariable to decide
 * whether a name is known, caching names that resolve to a dataset field in fieldCache_. GetValue
 * then reads that field, or evaluates the variable's text as an expression while guarding against
 * self-reference. Designer lists come from DatasetList, FieldList and BandSourceNames through
 * Context and the aliases, and loading reads either the marker-tagged layout that saving writes or
 * an older item-based layout.
 */
#include "report/script/DataDictionary.h"

#include "base/BinaryStream.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/TextOps.h"
#include "report/script/Parser.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

namespace vantaro {

namespace {

// -2 starts the current layout; -1 starts the same layout followed by a pass that drops empty
// aliases that do not resolve. Any other leading 16-bit value means the old layout.
constexpr std::int16_t kMarkerCurrent = -2;
constexpr std::int16_t kMarkerDropAliases = -1;
// SaveToFile writes this byte ahead of the stream; LoadFromFile skips it without reading it.
constexpr std::uint8_t kFileSignature = 24;

void SortNoCase(std::vector<std::string>& names)
{
    // stable_sort keeps names that are equal under CompareText in their incoming order.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

std::string WithoutQuotes(std::string_view text)
{
    // Removes every double quote wherever it stands.
    std::string r;
    r.reserve(text.size());
    for (char c : text)
        if (c != '"')
            r += c;
    return r;
}

// Fills a list as SetVar would (a repeated name replaces the earlier value) in linear time, so a
// hostile stream with many entries cannot make loading quadratic.
class ListFiller {
public:
    explicit ListFiller(TfrVariables& list) : list_(list) {}
    void Set(const std::string& name, Variant value)
    {
        // The index holds upper-cased names with their list position, so a repeated name keeps its
        // first position and takes the new value. Both loaders call this on lists that were just
        // cleared, so the index sees every entry.
        auto [it, added] = index_.emplace(UpperCase(name), list_.Count());
        if (added)
            list_.Add(name, value);
        else
            list_.SetValue(it->second, value);
    }

private:
    TfrVariables& list_;
    std::unordered_map<std::string, int> index_;
};

void ReadList(BinaryReader& reader, TfrVariables& list)
{
    std::int32_t count = reader.ReadInt32();
    if (count < 0)
        throw Error("数据字典已损坏: 条目数为负");
    // Every entry takes at least two empty counted strings, so a lying count runs out of bytes (and
    // raises) before the loop can do much.
    ListFiller fill(list);
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name = reader.ReadString();
        std::string value = reader.ReadString();
        // Values come back as strings, whatever their type was when written.
        fill.Set(name, Variant(std::move(value)));
    }
}

void WriteList(BinaryWriter& writer, const TfrVariables& list)
{
    // Each value is saved as its ToString text.
    writer.WriteInt32(list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        writer.WriteString(list.Name(i));
        writer.WriteString(list.Value(i).ToString());
    }
}

// Applies the alias filter shared by the dataset and data-source lists: with any entry in the list,
// only listed names remain, shown by their alias when it is not empty.
std::vector<std::string> FilterByAliases(const std::vector<std::string>& names, const TfrVariables& aliases)
{
    std::vector<std::string> r;
    for (const std::string& n : names) {
        if (aliases.Count() == 0) {
            r.push_back(n);
            continue;
        }
        int i = aliases.IndexOf(n);
        if (i < 0)
            continue;
        std::string alias = aliases.Value(i).ToString();
        // For example, aliases {Orders: "Sales", Stock: ""} with names Orders, Customers and Stock
        // give Sales and Stock; Customers is dropped because it is not listed.
        r.push_back(alias.empty() ? n : alias);
    }
    SortNoCase(r);
    return r;
}

} // namespace

std::size_t TfrDataDictionary::NoCaseHash::operator()(std::string_view s) const
{
    // Folds ASCII a–z to upper case before mixing in each byte, so names that differ only in ASCII
    // case hash alike, matching their equality under NoCaseEqual.
    std::size_t h = 14695981039346656037ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        h *= 1099511628211ull;
    }
    return h;
}

bool TfrDataDictionary::NoCaseEqual::operator()(std::string_view a, std::string_view b) const
{
    return SameText(a, b);
}

const TfrCacheItem* TfrDataDictionary::CachedField(std::string_view name) const
{
    // Returns null for names that no earlier IsVariable call resolved to a field.
    auto it = fieldCache_.find(name);
    return it == fieldCache_.end() ? nullptr : &it->second;
}


std::pair<std::string, std::string> TfrDataDictionary::SplitFieldRef(std::string_view text)
{
    // Splits at the last dot outside double quotes and strips one pair of quotes around the field.
    // Orders.Amount gives {Orders, Amount}, Db.Orders."a.b" gives {Db.Orders, a.b}, and text
    // without such a dot gives {text, empty}.
    std::size_t dot = std::string_view::npos;
    bool dq = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            dq = !dq;
        else if (text[i] == '.' && !dq)
            dot = i;
    }
    if (dot == std::string_view::npos)
        return {std::string(text), std::string()};
    std::string_view field = text.substr(dot + 1);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    return {std::string(text.substr(0, dot)), std::string(field)};
}

std::string TfrDataDictionary::RealDatasetName(std::string_view alias) const
{
    // AliasList maps a real name to its alias, so this searches the values; an unknown alias is
    // returned as given.
    for (int i = 0; i < AliasList.Count(); ++i)
        if (SameText(AliasList.Value(i).ToString(), alias))
            return AliasList.Name(i);
    return std::string(alias);
}

std::string TfrDataDictionary::RealBandSourceName(std::string_view alias) const
{
    for (int i = 0; i < BandSourceList.Count(); ++i)
        if (SameText(BandSourceList.Value(i).ToString(), alias))
            return BandSourceList.Name(i);
    return std::string(alias);
}

std::string TfrDataDictionary::RealFieldName(std::string_view text) const
{
    // For example, with "Orders.Amount" aliased as "Total", RealFieldName("Total") gives Amount;
    // text that is not an alias keeps only the part after its last dot.
    std::string s = RealDatasetName(text);
    std::size_t dot = s.rfind('.');
    return dot == std::string::npos ? s : s.substr(dot + 1);
}

std::pair<std::string, std::string> TfrDataDictionary::RealFieldRef(std::string_view datasetOrAlias,
                                                                     std::string_view fieldOrAlias) const
{
    std::string dataset = RealDatasetName(datasetOrAlias);
    const std::string prefix = dataset + ".";
    // Field aliases are entries named dataset.field. The first entry whose prefix matches the
    // resolved dataset, ignoring case, and whose alias equals fieldOrAlias supplies the real field
    // name.
    for (int i = 0; i < AliasList.Count(); ++i) {
        const std::string& entry = AliasList.Name(i);
        if (entry.size() > prefix.size() && SameText(std::string_view(entry).substr(0, prefix.size()), prefix) &&
            SameText(AliasList.Value(i).ToString(), fieldOrAlias))
            return {dataset, entry.substr(prefix.size())};
    }
    return {dataset, std::string(fieldOrAlias)};
}

std::string TfrDataDictionary::AliasOf(std::string_view name) const
{
    // An empty alias counts as none, so the name itself comes back; dataset aliases are checked
    // before band-source aliases.
    if (const Variant* v = AliasList.Find(name); v && !v->ToString().empty())
        return v->ToString();
    if (const Variant* v = BandSourceList.Find(name); v && !v->ToString().empty())
        return v->ToString();
    return std::string(name);
}

bool TfrDataDictionary::IsDisabled(std::string_view dataset) const
{
    // An entry ending in * matches any dataset that begins with the rest, compared exactly. Every
    // entry also matches, ignoring case, the dataset named like it with its asterisks removed.
    for (const std::string& e : DisabledSets) {
        if (!e.empty() && e.back() == '*') {
            std::string_view prefix = std::string_view(e).substr(0, e.size() - 1);
            if (dataset.substr(0, prefix.size()) == prefix)
                return true;
        }
        std::string plain;
        for (char c : e)
            if (c != '*')
                plain += c;
        if (SameText(dataset, plain))
            return true;
    }
    return false;
}

TfrCacheItem TfrDataDictionary::ResolveFieldRef(std::string_view text, TfrFieldSource* defaultDataset,
                                                TfrLookupContext* context) const
{
    // Dots split the reference only before the first double quote: a quoted field may hold dots.
    std::size_t quote = text.find('"');
    std::string_view head = text.substr(0, quote);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= head.size(); ++i) {
        if (i == head.size() || head[i] == '.') {
            parts.emplace_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    // For example, Db.Orders."x.y" gives the parts Db, Orders and "x.y": the quoted tail is
    // appended to the empty part after the last dot.
    if (quote != std::string_view::npos)
        parts.back() += text.substr(quote);

    TfrCacheItem r;
    // dots counts the qualifiers. With none, the default dataset is used; one to three, with a
    // context, are looked up as a path; with more, or without a context, no lookup is made.
    const std::size_t dots = parts.size() - 1;
    std::string field = WithoutQuotes(parts.back());
    if (dots == 0) {
        r.dataset = defaultDataset;
    } else if (dots <= 3 && context) {
        parts.pop_back();
        try {
            r.dataset = context->FindDataset(parts);
        } catch (const std::exception&) {
            // Any lookup failure becomes a single error naming the whole reference.
            throw Error("Missing " + std::string(text));
        }
    }
    // field is set only when the dataset really has it, so an empty field marks an unresolved
    // reference for every caller.
    if (r.dataset && !field.empty() && r.dataset->HasField(field))
        r.field = std::move(field);
    return r;
}

bool TfrDataDictionary::IsVariable(const std::string& name, TfrLookupContext* context)
{
    TfrFieldSource* current = context ? context->CurrentDataset() : nullptr;
    if (fieldCache_.find(name) != fieldCache_.end())
        return true;
    // A dictionary variable is always known. If its value is a dotted field reference that
    // resolves, the name is cached as that field, so GetValue reads the field and does not
    // evaluate the text.
    int index = VarList.IndexOf(name);
    if (index >= 0) {
        Variant v = VarList.Value(index);
        if (!v.IsNull()) {
            std::string text = v.ToString();
            if (text.find('.') != std::string::npos) {
                TfrCacheItem item = ResolveFieldRef(text, current, context);
                if (!item.field.empty())
                    fieldCache_[name] = std::move(item);
            }
        }
        return true;
    }
    std::string text = name;
    // Other dotted names are translated through the aliases: with Sales aliasing Orders and Total
    // aliasing Orders.Amount, Sales.Total becomes Orders."Amount". A name whose only dots are
    // inside quotes is resolved unchanged.
    if (name.find('.') != std::string::npos) {
        auto [dataset, field] = SplitFieldRef(name);
        if (!field.empty() || dataset != name) {
            // A field shown under an alias is asked for by its alias.
            auto [realDataset, realField] = RealFieldRef(dataset, field);
            text = realDataset + ".\"" + realField + "\"";
        }
    }
    TfrCacheItem item = ResolveFieldRef(text, current, context);
    // Unresolved names are not cached, so a later call tries again.
    if (item.field.empty())
        return false;
    fieldCache_[name] = std::move(item);
    return true;
}

Variant TfrDataDictionary::GetValue(const std::string& name, TfrParser& parser, const TfrVariables* globals)
{
    // Lookup order: a cached field first, then a dictionary variable, for which a script global of
    // the same name wins over the stored value.
    if (auto it = fieldCache_.find(name); it != fieldCache_.end())
        return ReadFieldValue(*it->second.dataset, it->second.field);
    int index = VarList.IndexOf(name);
    if (index < 0)
        return Variant::Null();
    // A script assignment to the name overrides the dictionary.
    if (const Variant* global = globals ? globals->Find(name) : nullptr)
        return *global;
    Variant v = VarList.Value(index);
    // Non-string and empty values are returned as stored; any other text is an expression,
    // evaluated on each read.
    if (!v.IsString() || v.AsString().empty())
        return v;
    // evaluating_ holds the variables being evaluated further up the call chain. If A's expression
    // reads B and B's reads A, the second read of A throws, and Pop removes the name again on
    // every exit, exceptions included.
    for (const std::string& active : evaluating_)
        if (SameText(active, name))
            throw Error("符号没定义 \"" + name + "\" (变量引用了自身)");
    evaluating_.push_back(name);
    struct Pop {
        std::vector<std::string>& v;
        ~Pop() { v.pop_back(); }
    } pop{evaluating_};
    return parser.Evaluate(v.AsString());
}

std::vector<std::string> TfrDataDictionary::CategoryList() const
{
    // Categories are the VarList names with a leading blank, returned without the blank.
    std::vector<std::string> r;
    for (int i = 0; i < VarList.Count(); ++i)
        if (!VarList.Name(i).empty() && VarList.Name(i)[0] == ' ')
            r.push_back(VarList.Name(i).substr(1));
    return r;
}

std::vector<std::string> TfrDataDictionary::VariablesOf(std::string_view category) const
{
    std::vector<std::string> r;
    // A category's variables are the entries after its blank-prefixed name, up to the next such
    // name; an unknown category gives an empty list.
    int i = VarList.IndexOf(" " + std::string(category));
    if (i < 0)
        return r;
    for (++i; i < VarList.Count(); ++i) {
        const std::string& n = VarList.Name(i);
        if (!n.empty() && n[0] == ' ')
            break;
        r.push_back(n);
    }
    return r;
}

std::vector<std::string> TfrDataDictionary::DatasetList() const
{
    std::vector<std::string> names;
    // Disabled datasets are dropped before the alias filter runs.
    if (Context)
        for (std::string& n : Context->DatasetNames())
            if (!IsDisabled(n))
                names.push_back(std::move(n));
    return FilterByAliases(names, AliasList);
}

std::vector<std::string> TfrDataDictionary::FieldList(std::string_view datasetOrAlias) const
{
    std::vector<std::string> r;
    if (!Context)
        return r;
    std::string real = RealDatasetName(datasetOrAlias);
    // The real name is split on its dots into the path the context resolves; for example,
    // Db.Orders becomes Db and Orders.
    std::vector<std::string> path;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= real.size(); ++i) {
        if (i == real.size() || real[i] == '.') {
            path.push_back(real.substr(start, i - start));
            start = i + 1;
        }
    }
    TfrFieldSource* ds = Context->FindDataset(path);
    if (!ds)
        return r;
    for (const std::string& f : ds->FieldNames()) {
        // A field listed in AliasList appears under its alias, or not at all when that alias is
        // empty; unlisted fields appear by name.
        int i = AliasList.IndexOf(real + "." + f);
        if (i < 0) {
            r.push_back(f);
            continue;
        }
        std::string alias = AliasList.Value(i).ToString();
        if (!alias.empty())
            r.push_back(alias);
    }
    return r;
}

std::vector<std::string> TfrDataDictionary::BandSourceNames() const
{
    return FilterByAliases(Context ? Context->ReportDataSourceNames() : std::vector<std::string>{}, BandSourceList);
}

void TfrDataDictionary::Clear()
{
    // DisabledSets and evaluating_ are left as they are.
    VarList.Clear();
    AliasList.Clear();
    BandSourceList.Clear();
    fieldCache_.clear();
}

void TfrDataDictionary::LoadFromStream(BinaryReader& reader, int version)
{
    Clear();
    try {
        const std::size_t start = reader.Position();
        // With any other leading value the reader goes back to the start, and LoadOldLayout reads
        // from there.
        std::int16_t marker = reader.ReadInt16();
        if (marker == kMarkerCurrent || marker == kMarkerDropAliases) {
            ReadList(reader, VarList);
            ReadList(reader, AliasList);
            ReadList(reader, BandSourceList);
            if (marker == kMarkerDropAliases)
                DropUnresolvedAliases();
        } else {
            reader.Seek(start);
            LoadOldLayout(reader, version);
        }
        // Categories are stored with a leading blank; streams of the other convention are turned over.
        if (VarList.Count() > 0 && (VarList.Name(0).empty() || VarList.Name(0)[0] != ' ')) {
            // Every name is toggled: a leading blank is removed and a missing one added, so "Cat"
            // and " v" become " Cat" and "v".
            for (int i = 0; i < VarList.Count(); ++i) {
                const std::string& n = VarList.Name(i);
                VarList.SetName(i, !n.empty() && n[0] == ' ' ? n.substr(1) : " " + n);
            }
        }
    } catch (...) {
        // Any failure empties the dictionary before rethrowing, so no partly loaded content
        // remains.
        Clear();
        throw;
    }
}

// The old layout has a count of items (kind byte, index, dataset, field, name) followed by a
// string list of dictionary lines. Lines beginning with a blank take the value of the item of that
// name; all other lines get an empty value.
void TfrDataDictionary::LoadOldLayout(BinaryReader& reader, int version)
{
    static const char* const kSystemNames[] = {"PAGE#", "",         "DATE",     "TIME",      "LINE#",
                                               "LINETHROUGH#", "COLUMN#", "CURRENT#", "TOTALPAGES"};
    std::int32_t count = reader.ReadInt32();
    if (count < 0)
        throw Error("数据字典已损坏: 条目数为负");
    // Items by blank + name, for the lines that name them.
    std::unordered_map<std::string, std::string> items;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t kind = reader.ReadByte();
        std::int32_t index = reader.ReadInt32();
        std::string dataset = reader.ReadShortString();
        std::string field = reader.ReadShortString();
        std::string name = reader.ReadShortString();
        std::string value;
        // Kind 1 becomes the field reference dataset."field", and kind 2 with index 1 keeps the
        // field text. Other kind-2 indexes within range name an entry of kSystemNames, and
        // anything else stays empty.
        if (kind == 1)
            value = dataset + ".\"" + field + "\"";
        else if (kind == 2 && index == 1)
            value = field;
        else if (kind == 2 && index >= 0 && index < static_cast<std::int32_t>(std::size(kSystemNames)))
            value = kSystemNames[index];
        // Keyed upper-cased with a leading blank, the form the lines are looked up by below; a
        // repeated name keeps the last item.
        items[UpperCase(" " + name)] = std::move(value);
    }
    ListFiller fill(VarList);
    for (const std::string& line : reader.ReadStringList(version)) {
        std::string value;
        if (!line.empty() && line[0] == ' ') {
            if (auto it = items.find(UpperCase(line)); it != items.end())
                value = it->second;
        }
        fill.Set(line, Variant(std::move(value)));
    }
}

void TfrDataDictionary::DropUnresolvedAliases()
{
    // Rebuilt rather than deleted from, so a long list is filtered in linear time.
    TfrVariables aliases;
    for (int i = 0; i < AliasList.Count(); ++i) {
        // An alias with text is kept. An empty one is kept only if its name resolves to a field,
        // and a resolution error drops it.
        bool keep = !AliasList.Value(i).ToString().empty();
        if (!keep) {
            try {
                keep = !ResolveFieldRef(AliasList.Name(i), Context ? Context->CurrentDataset() : nullptr, Context).field.empty();
            } catch (const Error&) {
                keep = false;
            }
        }
        if (keep)
            aliases.Add(AliasList.Name(i), AliasList.Value(i));
    }
    AliasList.Assign(aliases);
    // Band sources are kept only when their alias is not empty.
    TfrVariables sources;
    for (int i = 0; i < BandSourceList.Count(); ++i)
        if (!BandSourceList.Value(i).ToString().empty())
            sources.Add(BandSourceList.Name(i), BandSourceList.Value(i));
    BandSourceList.Assign(sources);
}

void TfrDataDictionary::SaveToStream(BinaryWriter& writer) const
{
    // Saving always writes the current layout with marker -2, never the old layout or marker -1.
    writer.WriteInt16(kMarkerCurrent);
    WriteList(writer, VarList);
    WriteList(writer, AliasList);
    WriteList(writer, BandSourceList);
}

void TfrDataDictionary::LoadFromFile(const std::string& path)
{
    std::string bytes = ReadFileBytes(path);
    // The first byte is skipped as the signature, and an empty file is passed on as an empty
    // stream.
    BinaryReader reader(std::string_view(bytes).substr(bytes.empty() ? 0 : 1));
    LoadFromStream(reader);
}

void TfrDataDictionary::SaveToFile(const std::string& path) const
{
    BinaryWriter writer;
    // The signature byte goes first, which is why LoadFromFile skips one byte.
    writer.WriteByte(kFileSignature);
    SaveToStream(writer);
    WriteFileAtomic(path, writer.Data());
}

} // namespace vantaro
