/*
 * Gives each thread and each report a TfrSession to work in. A thread-local pointer holds the
 * session bound by TfrSessionScope. CurrentSession falls back to a process-lifetime session on the
 * thread that ran static initialization and to a thread-owned one elsewhere, and ReportSession
 * prefers a report's own Session. The fr* functions reach the calling thread's current session.
 */
#include "report/engine/Session.h"

#include "platform/MeasuringCanvas.h"
#include "platform/Metafile.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Report.h"

#include <thread>

namespace vantaro {

namespace {

thread_local TfrSession* bound = nullptr;
const std::thread::id mainThread = std::this_thread::get_id();

} // namespace

// ownScript_ must stay declared before Script in the class: it is built first, so Script can bind
// to it.
TfrSession::TfrSession() : ownScript_(std::make_unique<TfrScriptSession>()), Script(*ownScript_)
{
    MemoLookup.Script = &Script;
}

// No script session is owned here; Script refers to the thread's own script session.
TfrSession::TfrSession(ThreadDefault) : Script(ThreadScriptSession()) { MemoLookup.Script = &Script; }

TfrSession::~TfrSession() = default;

// Everything not copied starts fresh: the memo environment, the last errors, the measuring
// surfaces, and the script session apart from its Dialogs.
std::unique_ptr<TfrSession> TfrSession::SettingsOf(const TfrSession& from)
{
    auto session = std::make_unique<TfrSession>();
    session->Hooks = from.Hooks;
    session->Components = from.Components;
    session->Printer = from.Printer;
    session->Engine.BandTitles = from.Engine.BandTitles;
    session->Script.Dialogs = from.Script.Dialogs;
    return session;
}

Canvas& TfrSession::MeasureCanvas()
{
    if (!measuring_)
        measuring_ = MakeMeasuringCanvas();
    // MakeMeasuringCanvas is retried on each call while it yields nothing, and the estimating
    // metafile serves meanwhile.
    if (measuring_)
        return *measuring_;
    // Recording nothing anyone replays: emptied each time, so measuring does not pile up commands.
    if (!estimate_) estimate_ = std::make_unique<Metafile>();
    auto& estimate = static_cast<Metafile&>(*estimate_);
    estimate.Clear();
    return estimate;
}

TfrSession& CurrentSession()
{
    if (bound) return *bound;
    if (std::this_thread::get_id() == mainThread) {
        // Kept for the life of the process: the application may be gone before static destructors run.
        static TfrSession* program = new TfrSession(TfrSession::ThreadDefault{});
        return *program;
    }
    // Destroyed when its thread ends.
    thread_local std::unique_ptr<TfrSession> own = std::make_unique<TfrSession>(TfrSession::ThreadDefault{});
    return *own;
}

TfrSession& ReportSession(const TfrReport* report)
{
    return report && report->Session ? *report->Session : CurrentSession();
}

// The previous binding is saved before rebinding, and the destructor restores it, so scopes must
// end in reverse order of creation.
TfrSessionScope::TfrSessionScope(TfrSession& session) : previous_(bound), script_(session.Script)
{
    bound = &session;
}

TfrSessionScope::~TfrSessionScope() { bound = previous_; }

void InstallBandEngine() { InstallBandEngine(CurrentSession()); }

TfrEngineState& frEngine() { return CurrentSession().Engine; }
TfrComponents& frComponents() { return CurrentSession().Components; }
TfrEngineHooks& frEngineHooks() { return CurrentSession().Hooks; }
TfrMemoEnvironment& frMemoEnv() { return CurrentSession().Memo; }
TfrValueLookup& frMemoLookup() { return CurrentSession().Lookup(); }
Canvas& frMeasureCanvas() { return CurrentSession().MeasureCanvas(); }
TfrPrinter& frPrinter() { return CurrentSession().Printer; }
const std::string& frLastPrepareError() { return CurrentSession().LastPrepareError; }
const std::string& frLastUnprinted() { return CurrentSession().LastUnprinted; }

} // namespace vantaro
