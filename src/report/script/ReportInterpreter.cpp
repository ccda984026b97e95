/*
 * Connects the expression parser and the script engine to a report. Reads come from the value
 * lookup or, without one, from the session's globals. Assignments go to the first owner that
 * claims the name: an existing global, a dictionary variable, a page setting handled by the host,
 * an object property, or else a new global. A function call visits the registered libraries in
 * turn, then the report's built-in operations, then OnUserFunction; the first library that answers
 * ends it. Install must run before the parser's function calls reach the dispatcher.
 */
#include "report/script/ReportInterpreter.h"

#include "base/TextOps.h"
#include "report/script/DataDictionary.h"
#include "report/script/FunctionLibrary.h"
#include "report/script/ScriptSession.h"
#include "report/script/ValueLookup.h"
#include "report/script/Variables.h"

namespace vantaro {

TfrParser& TInterpretator::ArgumentParser()
{
    // Evaluates arguments with the lookup's parser when one is set, so arguments see the same
    // callbacks as the expression itself.
    return Lookup && Lookup->Parser ? *Lookup->Parser : session_.Parser;
}

void TInterpretator::GetValue(const std::string& name, Variant& value)
{
    value = Lookup ? Lookup->GetVariableValue(name) : session_.Globals.GetVar(name);
}

void TInterpretator::SetValue(const std::string& name, const Variant& value)
{
    // An existing global wins, so it shadows a dictionary variable of the same name.
    if (session_.Globals.Find(name)) {
        session_.Globals.SetVar(name, value);
        return;
    }
    TfrDataDictionary* dict = Lookup ? Lookup->Dictionary : nullptr;
    // Only the dictionary's own variables take values; a field reference it knows is not assignable.
    if (int index = dict ? dict->VarList.IndexOf(name) : -1; index >= 0) {
        // Dictionary values are expression texts, so a text is stored as a literal: assigning 'abc'
        // must not make the variable evaluate a name abc.
        dict->VarList.SetValue(index, value.IsString() ? Variant(QuoteText(value.AsString())) : value);
        return;
    }
    if (SameText(name, "MODALRESULT")) {
        // These names return even without a host, so assigning them never creates a global.
        if (Host && Host->IsDialogPage())
            Host->SetModalResult(value.ToInt());
        return;
    }
    if (SameText(name, "CURY")) {
        if (Host)
            Host->SetCurY(value.ToInt());
        return;
    }
    if (SameText(name, "PROGRESS")) {
        if (Host)
            Host->ShowProgress(value.ToString());
        return;
    }
    if (Lookup && Lookup->Context) {
        std::string property;
        // Splits a dotted name into its owning object and the property; the assignment is taken
        // only when the object has that property.
        TfrPropertySource* object = FindPropertyOwner(*Lookup->Context, name, property);
        if (object && object->HasProperty(property)) {
            object->SetProperty(property, value);
            return;
        }
    }
    // Whatever nobody claimed becomes, or overwrites, a session global.
    session_.Globals.SetVar(name, value);
}

void TInterpretator::DoFunction(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3,
                                Variant& value)
{
    CallReportFunction(name, p1, p2, p3, value);
}

void TInterpretator::CallReportFunction(const std::string& name, const Variant& p1, const Variant& p2,
                                        const Variant& p3, Variant& val)
{
    val = Variant("0");
    // By index, reading the list again after each library: one may register another while it answers.
    for (std::size_t i = 0;; ++i) {
        const std::shared_ptr<const TfrLibraryList> list = FunctionLibraries();
        if (i >= list->libraries.size())
            break;
        // A library that answers ends the dispatch: BuiltIn and OnUserFunction are then skipped.
        if (list->libraries[i]->HandlesCall(session_, name, p1, p2, p3, val))
            return;
    }
    // OnUserFunction receives the value BuiltIn left, still "0" when nothing answered.
    BuiltIn(name, p1, p2, p3, val);
    if (OnUserFunction)
        OnUserFunction(name, p1, p2, p3, val);
}

void TInterpretator::BuiltIn(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3,
                             Variant& val)
{
    TfrLookupContext* context = Lookup ? Lookup->Context : nullptr;
    // Argument texts arrive unevaluated: index and value are evaluated here, but the array or
    // variable name is taken as text.
    auto evaluate = [this](const Variant& text) { return ArgumentParser().Evaluate(text.ToString()); };

    if (name == "STOPREPORT") {
        if (Host)
            Host->StopReport();
    } else if (name == "NEWPAGE") {
        if (Host)
            Host->NewPage();
    } else if (name == "NEWCOLUMN") {
        if (Host)
            Host->NewColumn();
    } else if (name == "SHOWBAND") {
        if (Host)
            Host->ShowBand(Trim(p1.ToString()));
    } else if (name == "INC" || name == "DEC") {
        const std::string variable = Trim(p1.ToString());
        Variant v;
        // The read uses the upper-cased name, as the parser passes bare names, while the write
        // keeps the spelling. INC(Count) reads COUNT and assigns Count its value plus 1.
        GetValue(UpperCase(variable), v);
        SetValue(variable, name == "INC" ? v + Variant(1) : v - Variant(1));
    } else if (name == "SETARRAY" || name == "GETARRAY") {
        const bool set = name == "SETARRAY";
        const std::string array = Trim(p1.ToString());
        const Variant index = evaluate(p2);
        const Variant value = set ? evaluate(p3) : Variant();
        // A dotted array name goes to the owner's indexed property; with no owner, val stays "0".
        if (array.find('.') != std::string::npos) {
            std::string property;
            TfrPropertySource* object = context ? FindPropertyOwner(*context, array, property) : nullptr;
            if (object) {
                Variant r = object->CallMethod(set ? "SETINDEXPROPERTY" : "GETINDEXPROPERTY", Variant(UpperCase(property)),
                                               index, value);
                if (!set)
                    val = r;
            }
        } else if (set) {
            // Plain arrays live as one global per element, named by ArrayElementName.
            session_.Globals.SetVar(ArrayElementName(array, index), value);
        } else {
            val = session_.Globals.GetVar(ArrayElementName(array, index));
        }
    } else if (context) {
        // Object.Method(...): the object's own methods (Hide, Lines.Add, Next, ...).
        std::string method = name;
        TfrPropertySource* object = name.find('.') != std::string::npos
                                        ? FindPropertyOwner(*context, name, method)
                                        : context->CurrentObject();
        if (object) {
            Variant r = object->CallMethod(method, p1, p2, p3);
            // An empty result leaves val as it was, "0" unless set before, for OnUserFunction to
            // decide.
            if (!r.IsEmpty())
                val = std::move(r);
        }
    }
}

void TInterpretator::Install(TfrParser* parser)
{
    // Only the function callback is set; the parser's OnNameValue stays as it was.
    TfrParser& p = parser ? *parser : session_.Parser;
    p.OnCallFunction = [this](const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3,
                              Variant& val) { CallReportFunction(name, p1, p2, p3, val); };
}

} // namespace vantaro
