// TInterpretator: the report's script interpreter. Names in scripts are answered by the report's value
// lookup, assignments go to variables, the dictionary, the page and object properties, and every
// function the parser does not know goes through the report's function dispatcher: the registered
// libraries, the report's built-in operations, then the application's OnUserFunction.
#pragma once

#include "report/script/Interpreter.h"
#include "report/script/Parser.h"

#include <string>

namespace vantaro {

class TfrValueLookup;
struct TfrScriptSession;

// The report being prepared, for what scripts do beyond reading and writing values. The band engine
// implements it; every operation does nothing by default.
class TfrScriptHost {
public:
    virtual ~TfrScriptHost() = default;
    virtual bool IsDialogPage() { return false; }
    // A non-zero result closes the dialog page's window.
    virtual void SetModalResult(int /*result*/) {}
    // "CURY" assigned: when the current band has page or column breaks pending, it marks the band to
    // come back to its position after them; then the page's print position becomes `y`.
    virtual void SetCurY(int /*y*/) {}
    // Second text line of the progress window; pending window messages are processed.
    virtual void ShowProgress(const std::string& /*text*/) {}
    virtual void StopReport() {}
    virtual void NewPage() {}
    virtual void NewColumn() {}
    virtual void ShowBand(const std::string& /*name*/) {}
};

class TInterpretator : public TfrInterpretator {
public:
    // The interpreter of `session`: its globals take the assignments nothing else claims, its parser
    // is the default one, and the function libraries are called on its behalf.
    explicit TInterpretator(TfrScriptSession& session) : session_(session) {}
    TInterpretator(const TInterpretator&) = delete;
    TInterpretator& operator=(const TInterpretator&) = delete;

    // Names, the dictionary and the objects of the report (Context). Not owned; may be null.
    TfrValueLookup* Lookup = nullptr;
    TfrScriptHost* Host = nullptr;
    // Asked after the built-in operations, whether or not one of them answered.
    TFunctionEvent OnUserFunction;

    void GetValue(const std::string& name, Variant& value) override;
    void SetValue(const std::string& name, const Variant& value) override;
    void DoFunction(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3,
                    Variant& value) override;

    // The dispatcher: the value starts as the string "0", which is what an unanswered call gives.
    void CallReportFunction(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3,
                            Variant& val);
    // Points the parser's function callback (the session's parser's by default) at the dispatcher.
    void Install(TfrParser* parser = nullptr);
    // The parser that evaluates function arguments: the lookup's parser, else the session's.
    TfrParser& ArgumentParser();
    TfrScriptSession& Session() const { return session_; }

private:
    TfrScriptSession& session_;
    void BuiltIn(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3, Variant& val);
};

// The report interpreter of the calling thread's script session (ScriptSession.h), for callers outside
// the engine.
TInterpretator& ReportInterpreter();

} // namespace vantaro
