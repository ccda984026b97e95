/*
 * Hands each thread a script session of its own, built on first use. The main thread's session is
 * never destroyed, and any other thread's session dies with that thread. A TfrScriptSessionScope
 * can bind a different session through a thread-local pointer, and CurrentScriptSession checks
 * that pointer first. The four accessors at the end reach the parts of whichever session is
 * current.
 */
#include "report/script/ScriptSession.h"

#include <memory>
#include <thread>

namespace vantaro {

namespace {

thread_local TfrScriptSession* bound = nullptr;
// Captured during static initialization, so the main thread is whichever thread ran the
// initializers.
const std::thread::id mainThread = std::this_thread::get_id();

} // namespace

// The interpreter is given the session while the session is still being built, so Globals and
// Aggregates are not yet constructed when it receives it.
TfrScriptSession::TfrScriptSession() : Interpreter(*this) { Globals.SetSorted(true); }

TfrScriptSession& CurrentScriptSession() { return bound ? *bound : ThreadScriptSession(); }

TfrScriptSession& ThreadScriptSession()
{
    if (std::this_thread::get_id() == mainThread) {
        // Kept for the life of the process: callbacks in it may outlive what static destructors free.
        static TfrScriptSession* program = new TfrScriptSession;
        return *program;
    }
    thread_local std::unique_ptr<TfrScriptSession> own = std::make_unique<TfrScriptSession>();
    return *own;
}

// Scopes nest: each one restores what it displaced, so they must end in the reverse of the order
// they began.
TfrScriptSessionScope::TfrScriptSessionScope(TfrScriptSession& session) : previous_(bound) { bound = &session; }

TfrScriptSessionScope::~TfrScriptSessionScope() { bound = previous_; }

TfrParser& ReportParser() { return CurrentScriptSession().Parser; }
TInterpretator& ReportInterpreter() { return CurrentScriptSession().Interpreter; }
TfrVariables& GlobalVariables() { return CurrentScriptSession().Globals; }
TfrAggregateState& AggregateState() { return CurrentScriptSession().Aggregates; }

} // namespace vantaro
