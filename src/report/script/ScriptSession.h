// What the scripts of one preparation work with: the report parser, the report interpreter, the script
// globals and the aggregates' view of the engine. The interpreter, the function libraries it calls and
// the value lookup reach the session through the interpreter or the lookup they were given.
#pragma once

#include "report/script/Aggregates.h"
#include "report/script/Parser.h"
#include "report/script/ReportInterpreter.h"
#include "report/script/Variables.h"

namespace vantaro {

class TfrScriptDialogs;

struct TfrScriptSession {
    TfrScriptSession();
    TfrScriptSession(const TfrScriptSession&) = delete;
    TfrScriptSession& operator=(const TfrScriptSession&) = delete;

    TfrParser Parser;
    TInterpretator Interpreter;
    TfrVariables Globals;  // sorted
    TfrAggregateState Aggregates;
    // The boxes of INPUT and MESSAGEBOX in this session (not owned); none: the program's
    // (ScriptDialogs()). A run without a screen gives its session stand-ins of its own.
    TfrScriptDialogs* Dialogs = nullptr;
};

// The session bound to the calling thread, for callers outside the engine and the script code (the
// windows, the command line, tests): nothing in the interpreter, the dictionary or the aggregates asks
// for it, they work with the session they were given.
TfrScriptSession& CurrentScriptSession();
// The calling thread's own session, the one current when none is bound.
TfrScriptSession& ThreadScriptSession();

// Binds a session to the calling thread for the scope's life; the one bound before comes back after.
class TfrScriptSessionScope {
public:
    explicit TfrScriptSessionScope(TfrScriptSession& session);
    ~TfrScriptSessionScope();
    TfrScriptSessionScope(const TfrScriptSessionScope&) = delete;
    TfrScriptSessionScope& operator=(const TfrScriptSessionScope&) = delete;

private:
    TfrScriptSession* previous_;
};

} // namespace vantaro
