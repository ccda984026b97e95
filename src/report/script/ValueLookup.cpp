/*
 * Resolves every name an expression asks for, once Install has pointed a parser's OnNameValue at
 * the lookup. StartPreparation resets the cache, date, time and Guard before installing.
 * GetVariableValue tries each source in turn and returns the first non-empty answer. As a last
 * resort it evaluates the name as an expression with the same parser, which can call back into the
 * lookup; Guard stops that from looping.
 */
#include "report/script/ValueLookup.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "report/script/ScriptSession.h"
#include "report/script/Variables.h"

#include <cmath>

namespace vantaro {

// Examples: "Width" is taken from the current object; "Memo1.Width" from object Memo1;
// "PAGE3.Width" from design page 3. If no object is called Memo1 but the current object has a
// property "Memo1", the whole dotted name becomes the property.
TfrPropertySource* FindPropertyOwner(TfrLookupContext& context, const std::string& name, std::string& property)
{
    TfrPropertySource* object = nullptr;
    property = name;
    std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        object = context.CurrentObject();
    } else {
        std::string head = name.substr(0, dot);
        property = name.substr(dot + 1);
        // "PAGE" must be followed by at least one digit and nothing else. Allowing at most five
        // digits keeps stoi from overflowing.
        bool pageRef = head.size() > 4 && StartsWithText(head, "PAGE") &&
                       head.find_first_not_of("0123456789", 4) == std::string::npos;
        if (pageRef) {
            // More digits than any page count: no such page.
            object = head.size() <= 9 ? context.DesignPage(std::stoi(head.substr(4))) : nullptr;
        } else {
            object = context.FindObject(head);
            if (!object) {
                TfrPropertySource* current = context.CurrentObject();
                if (current && current->HasProperty(head)) {
                    object = current;
                    property = name;
                }
            }
        }
    }
    return object;
}

// Clears the callback only when it is still this lookup's, so a lookup installed later on the same
// parser keeps working.
TfrValueLookup::~TfrValueLookup()
{
    if (installed_) {
        const Callback* cb = installed_->OnNameValue.target<Callback>();
        if (cb && cb->self == this)
            installed_->OnNameValue = nullptr;
    }
}

TfrParser& TfrValueLookup::UsedParser()
{
    if (Parser)
        return *Parser;
    if (Script)
        return Script->Parser;
    if (!ownParser_)
        ownParser_ = std::make_unique<TfrParser>();
    return *ownParser_;
}

void TfrValueLookup::Install()
{
    TfrParser& parser = UsedParser();
    // Called for every expression of every row: a parser still pointing here is left as it is.
    if (installed_ == &parser) {
        const Callback* cb = parser.OnNameValue.target<Callback>();
        if (cb && cb->self == this)
            return;
    }
    installed_ = &parser;
    installed_->OnNameValue = Callback{this};
}

// Example: if Now() is 45000.75, ReportDate becomes 45000 and ReportTime becomes 0.75, and both
// stay fixed for the whole preparation.
void TfrValueLookup::StartPreparation()
{
    if (Dictionary)
        Dictionary->ClearCache();
    DateTime now = Now();
    ReportDate = std::floor(now);
    ReportTime = now - ReportDate;
    Guard.clear();
    Install();
}

Variant TfrValueLookup::GetVariableValue(const std::string& name)
{
    Variant value;
    // The handler signals "no answer" by leaving value empty, so a deliberately empty result still
    // falls through to the other sources.
    if (OnGetValue) {
        OnGetValue(name, value);
        if (!value.IsEmpty())
            return value;
    }
    if (Dictionary) {
        if (const TfrCacheItem* field = Dictionary->CachedField(name))
            return ReadFieldValue(*field->dataset, field->field);
        if (Dictionary->IsVariable(name, Context))
            return Dictionary->GetValue(name, UsedParser(), Script ? &Script->Globals : nullptr);
    }

    // System names compare with case: bare names arrive upper-cased, and [Page#] falls through to the
    // evaluation below, which asks again for "PAGE#".
    if (name == "VALUE")
        return CurrentValue;
    if (name == "PAGE#")
        return Variant(PageNo + 1);
    if (name == "DATE")
        return Variant::FromDateTime(ReportDate);
    if (name == "TIME")
        return Variant::FromDateTime(ReportTime);
    if (name == "TOTALPAGES")
        return Variant(TotalPages);
    if (Context) {
        if (name == "LINE#")
            return Variant(Context->LineNo());
        if (name == "LINETHROUGH#")
            return Variant(Context->LineThroughNo());
        if (name == "COLUMN#")
            return Variant(Context->ColumnNo());
        if (name == "CURRENT#")
            return Variant(Context->CurrentNo());
        if (name == "CALCWIDTH")
            return Variant(Context->CalcWidth());
    } else if (name == "LINE#" || name == "LINETHROUGH#" || name == "COLUMN#" || name == "CURRENT#" ||
               name == "CALCWIDTH") {
        return Variant(0);
    }

    if (const Variant* global = Script ? Script->Globals.Find(name) : nullptr)
        return *global;
    value = GetInterpreterValue(name);
    if (!value.IsEmpty())
        return value;

    // Not a name: maybe an expression ([Price * Qty]). A name that evaluates back to itself is unknown.
    // Trailing blanks do not make another name: a name with an unclosed double quote picks up the
    // blank that ends it in the compiled form, and would otherwise grow by one blank per round.
    const std::string trimmed = TrimRight(name);
    // When the parser calls back with the same trimmed name while evaluating it, that name is
    // unknown. Clear empties Guard on return and on exception alike, so the next lookup of that
    // name can evaluate again.
    if (trimmed != Guard) {
        Guard = trimmed;
        struct Clear {
            std::string& guard;
            ~Clear() { guard.clear(); }
        } clear{Guard};
        return UsedParser().Evaluate(name);
    }
    // While aggregates are being prepared, an unknown name yields a byte 0 instead of throwing.
    if (!PreparingAggregates)
        throw Error("符号没定义 \"" + trimmed + "\"");
    return Variant(std::uint8_t(0));
}

Variant TfrValueLookup::GetInterpreterValue(const std::string& name)
{
    if (Context) {
        if (name == "CURY")
            return Variant(Context->CurY());
        // For example, a page height of 1100 with CurY at 300 leaves 800.
        if (name == "FREESPACE")
            return Variant(Context->PageHeight() - Context->CurY());
        if (name == "PAGEHEIGHT")
            return Variant(Context->PageHeight());
        if (name == "PAGEWIDTH")
            return Variant(Context->PageWidth());
        if (name == "FINALPASS")
            return Variant(Context->FinalPass());

        std::string property;
        TfrPropertySource* object = FindPropertyOwner(*Context, name, property);
        if (object && object->HasProperty(property))
            return object->GetProperty(property);
    }
    if (const Variant* constant = Constants().Find(name))
        return *constant;
    return Variant();
}

} // namespace vantaro
