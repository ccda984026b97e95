// TfrStdFunctionLibrary: the string, date, number, dialog and aggregate functions every report has,
// with their descriptions for the designer.
#pragma once

#include "report/script/FunctionLibrary.h"

#include <string>
#include <string_view>

namespace vantaro {

class TfrStdFunctionLibrary : public TfrFunctionLibrary {
public:
    TfrStdFunctionLibrary();
    std::string ClassName() const override { return "TfrStdFunctionLibrary"; }
    void CallFunction(TfrScriptSession& session, int number, const Variant& p1, const Variant& p2, const Variant& p3,
                      Variant& val) override;
};

// The text put through an edit mask whose literals are not kept and whose blank character is " ":
// placeholders 0 9 # L l A a C c take the next character of the text, "\" makes the next mask
// character literal, ">" and "<" switch to upper or lower case ("<>" back to as typed), other mask
// characters are written as they are.
std::string FormatMaskText(std::string_view mask, std::string_view text);

} // namespace vantaro
