// Fakes of the report side of value lookup: datasets with one current record, a report context with
// named datasets, objects and counters.
#pragma once

#include "base/TextOps.h"
#include "report/script/LookupContext.h"

#include <map>
#include <string>
#include <vector>

namespace vantaro::testing {

// One-record dataset: lookups ignore case because fields are keyed upper-case. FieldNames returns
// names as first added, in insertion order.
struct FakeDataset : TfrFieldSource {
    std::vector<std::string> order;
    std::map<std::string, TfrFieldData> fields; // by upper-case name
    bool active = false;
    // opened counts Open calls and reads counts successful ReadField calls, so tests can check how
    // often lookup opened or read the dataset.
    int opened = 0;
    int reads = 0;

    // Adding a name twice appends it to order twice but overwrites the single stored field.
    void Add(const std::string& name, Variant value, TfrFieldKind kind = TfrFieldKind::Other)
    {
        order.push_back(name);
        TfrFieldData& f = fields[UpperCase(name)];
        f.kind = kind;
        f.value = std::move(value);
    }
    // Changes a value without touching order; a name not yet added creates a field of default kind
    // that FieldNames does not list.
    void Set(const std::string& name, Variant value) { fields[UpperCase(name)].value = std::move(value); }

    bool Active() const override { return active; }
    void Open() override
    {
        active = true;
        ++opened;
    }
    std::vector<std::string> FieldNames() const override { return order; }
    bool HasField(std::string_view f) const override { return fields.count(UpperCase(f)) > 0; }
    bool ReadField(std::string_view f, TfrFieldData& out) override
    {
        auto it = fields.find(UpperCase(f));
        if (it == fields.end())
            return false;
        ++reads;
        out = it->second;
        return true;
    }
};

struct FakeObject : TfrPropertySource {
    std::map<std::string, Variant> props; // by upper-case name
    bool HasProperty(std::string_view p) const override { return props.count(UpperCase(p)) > 0; }
    Variant GetProperty(std::string_view p) override { return props.at(UpperCase(p)); }
};

struct FakeContext : TfrLookupContext {
    std::map<std::string, TfrFieldSource*> datasets; // path joined with ".", upper case
    std::vector<std::string> names;                  // as added
    std::vector<std::string> sources;
    TfrFieldSource* current = nullptr;
    std::map<std::string, TfrPropertySource*> objects;
    std::vector<TfrPropertySource*> pages;
    TfrPropertySource* currentObject = nullptr;
    int line = 0;
    int lookups = 0;

    TfrFieldSource* CurrentDataset() override { return current; }
    // Upper-cases the path and joins it with dots, so {"Module1", "Main"} becomes "MODULE1.MAIN",
    // the same key AddDataset stores. lookups counts every call, found or not.
    TfrFieldSource* FindDataset(const std::vector<std::string>& path) override
    {
        ++lookups;
        std::string key;
        for (const std::string& p : path)
            key += (key.empty() ? "" : ".") + UpperCase(p);
        auto it = datasets.find(key);
        return it == datasets.end() ? nullptr : it->second;
    }
    // Stores the key upper-cased but keeps the name as given for DatasetNames, in the order added.
    void AddDataset(const std::string& path, TfrFieldSource* ds)
    {
        datasets[UpperCase(path)] = ds;
        names.push_back(path);
    }
    std::vector<std::string> DatasetNames() override { return names; }
    std::vector<std::string> ReportDataSourceNames() override { return sources; }
    int LineNo() override { return line; }
    int PageHeight() override { return 1000; }
    int CurY() override { return 250; }
    TfrPropertySource* CurrentObject() override { return currentObject; }
    TfrPropertySource* FindObject(std::string_view name) override
    {
        auto it = objects.find(UpperCase(name));
        return it == objects.end() ? nullptr : it->second;
    }
    // Design pages are numbered from 1; 0, negatives or numbers past the end give null.
    TfrPropertySource* DesignPage(int n) override
    {
        return n >= 1 && n <= static_cast<int>(pages.size()) ? pages[n - 1] : nullptr;
    }
};

} // namespace vantaro::testing
