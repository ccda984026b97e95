// What the scripts of one preparation work with: the report parser, the report interpreter, the script
// globals and the aggregates' view of the engine. A session is bound to the thread that prepares; a
// thread that binds none works with its own (the program's main thread with the program's).
#pragma once

#include "report/script/Aggregates.h"
#include "report/script/Parser.h"
#include "report/script/ReportInterpreter.h"
#include "report/script/Variables.h"

namespace vantaro {

struct TfrScriptSession {
    TfrScriptSession();
    TfrScriptSession(const TfrScriptSession&) = delete;
    TfrScriptSession& operator=(const TfrScriptSession&) = delete;

    TfrParser Parser;
    TInterpretator Interpreter;
    TfrVariables Globals;  // sorted
    TfrAggregateState Aggregates;
};

// The session bound to the calling thread.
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
