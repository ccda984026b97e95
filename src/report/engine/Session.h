// The session of one preparation: everything the band engine, the scripts, the data dictionary, the
// aggregates and the text layout of one report work with while it prepares, in one object the report's
// caller owns and binds to the preparing thread. Two reports prepared on two threads, each with its own
// session, share nothing but the process-wide registries (object ids, view classes, function
// libraries, export filters).
#pragma once

#include "report/engine/EngineHooks.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Printer.h"
#include "report/engine/Views.h"
#include "report/script/ScriptSession.h"
#include "report/script/ValueLookup.h"

#include <memory>
#include <string>

namespace vantaro {

class TfrSession {
public:
    // A fresh session: no hooks, no components, the printer list without a platform source.
    TfrSession();
    ~TfrSession();
    TfrSession(const TfrSession&) = delete;
    TfrSession& operator=(const TfrSession&) = delete;

    // A fresh session with the settings of `from`: its hooks, components, script dialogs and printer
    // selection (the designer's preview prepares with the program's windows and queries, in a session
    // of its own).
    static std::unique_ptr<TfrSession> SettingsOf(const TfrSession& from);

private:
    std::unique_ptr<TfrScriptSession> ownScript_;

public:
    // A thread's own session works with the thread's own script session.
    struct ThreadDefault {};
    explicit TfrSession(ThreadDefault);

    TfrScriptSession& Script;   // parser, interpreter, script globals, aggregate state
    TfrEngineState Engine;      // drawing mode and passes, as painting sees them
    TfrComponents Components;   // the owner's queries and report datasets
    TfrEngineHooks Hooks;       // progress window, error box, dialog pages
    TfrMemoEnvironment Memo;    // what text objects ask of the preparing report
    TfrValueLookup MemoLookup;  // answers text objects when no report is preparing
    TfrPrinter Printer;         // paper and metrics the pages are laid out for
    std::string LastPrepareError;
    std::string LastUnprinted;

    // The surface text is measured on when no target canvas is at hand (heights, prepared pages): real
    // font metrics at 96 pixels per inch when a GUI application exists, estimates otherwise. Its font
    // is whatever the last one to measure set: set the font before measuring. One per session, so two
    // threads never measure on one surface.
    Canvas& MeasureCanvas();
    // What text objects evaluate their bracketed expressions with: the preparing report's lookup
    // (Memo.Lookup), else the session's own.
    TfrValueLookup& Lookup() { return Memo.Lookup ? *Memo.Lookup : MemoLookup; }

private:
    std::unique_ptr<Canvas> measuring_;
    std::unique_ptr<Canvas> estimate_;
};

// The session bound to the calling thread; a thread that bound none has one of its own (the program's
// main thread the program's session). For the windows, the command line and tests: the engine asks
// ReportSession or is handed its session.
TfrSession& CurrentSession();

// The session a report works in: its Session (the one it prepares in, or the one its owner gave it),
// else that of the thread that asks (the program's on the main thread). A view paints in it unless its
// drawer gives another (TfrView::DrawSession, TfrEMFPages::Draw).
TfrSession& ReportSession(const TfrReport* report);

// Binds a session (with its script session) to the calling thread for the scope's life; the one bound
// before comes back after.
class TfrSessionScope {
public:
    explicit TfrSessionScope(TfrSession& session);
    ~TfrSessionScope();
    TfrSessionScope(const TfrSessionScope&) = delete;
    TfrSessionScope& operator=(const TfrSessionScope&) = delete;

private:
    TfrSession* previous_;
    TfrScriptSessionScope script_;
};

// A fresh session bound to the calling thread while it lives: `TfrScopedSession session;`.
class TfrScopedSession : public TfrSession {
public:
    TfrScopedSession() : scope_(*this) {}

private:
    TfrSessionScope scope_;
};

} // namespace vantaro
