// The report's answer to every name an expression asks for: the application's handler first, then the
// data dictionary, the system variables, script globals, interpreter values and object properties,
// constants, and finally the name evaluated as an expression of its own.
#pragma once

#include "base/DateTime.h"
#include "base/Variant.h"
#include "report/script/DataDictionary.h"
#include "report/script/LookupContext.h"
#include "report/script/Parser.h"

#include <memory>

#include <string>

namespace vantaro {

// The object a script name refers to and the property part of the name: "Prop" of the current object,
// "Object.Prop", or "PageN.Prop" of design page N (a dotted name the current object declares as a
// whole is its property too). nullptr when no object is meant.
TfrPropertySource* FindPropertyOwner(TfrLookupContext& context, const std::string& name, std::string& property);

struct TfrScriptSession;

class TfrValueLookup {
public:
    TfrValueLookup() = default;
    TfrValueLookup(const TfrValueLookup&) = delete;
    TfrValueLookup& operator=(const TfrValueLookup&) = delete;
    // Detaches from the parser if its value callback still points here.
    ~TfrValueLookup();

    // The application's own value event; the chain stops when it leaves a value that is not empty.
    TDetailEvent OnGetValue;
    // The report being prepared and its dictionary (either may be null). Not owned.
    TfrLookupContext* Context = nullptr;
    TfrDataDictionary* Dictionary = nullptr;

    // State the band engine keeps up to date while it prepares.
    int PageNo = 0;      // 0-based; "PAGE#" is PageNo + 1
    int TotalPages = 0;
    Variant CurrentValue; // "VALUE": the last value computed for a bracket expression
    DateTime ReportDate = 0;
    DateTime ReportTime = 0;
    // Name being resolved by evaluation; cleared before each bracket expression of a text object.
    std::string Guard;
    // While aggregates are being prepared, names nothing knows give 0 instead of an error.
    bool PreparingAggregates = false;

    // The script session whose globals names are looked up in and whose parser evaluates them. Not
    // owned; without one the lookup sees no script globals and evaluates with a parser of its own.
    TfrScriptSession* Script = nullptr;
    // The parser used for evaluating names, when not the script session's.
    TfrParser* Parser = nullptr;

    // The parser names are evaluated with: Parser, else the script session's, else the lookup's own.
    TfrParser& UsedParser();
    // Points the parser's value callback at this lookup.
    void Install();
    // Called when preparation starts: empties the field cache, captures date and time, installs.
    void StartPreparation();

    Variant GetVariableValue(const std::string& name);
    // Names reachable from scripts: page positions, "FINALPASS", object properties, constants.
    // Empty when none matches.
    Variant GetInterpreterValue(const std::string& name);

private:
    struct Callback {
        TfrValueLookup* self;
        void operator()(const std::string& name, Variant& value) const { value = self->GetVariableValue(name); }
    };
    TfrParser* installed_ = nullptr;
    std::unique_ptr<TfrParser> ownParser_;
};

} // namespace vantaro
