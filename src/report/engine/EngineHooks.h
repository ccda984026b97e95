// What a session holds for preparing, showing and designing a report beside the band engine itself:
// the hooks the program installs (preparing, the preview, the designer, the progress window, the
// error box, dialog pages) and the owner's components that data sources name. Apart from the engine,
// so code that only works in a session (the views among it) does not see the band engine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TQuery;
class TfrDataset;
class TfrPage;
class TfrReport;

// The progress window of a preparation (the widget lives in the preview unit). ProcessMessages keeps
// the window alive between pages and while long scripts run.
class TfrProgress {
public:
    virtual ~TfrProgress() = default;
    virtual void Start(const std::string& caption) = 0;
    virtual void SetLine(const std::string& text) = 0;
    // The second line, written by scripts through PROGRESS.
    virtual void SetSecondLine(const std::string& /*text*/) {}
    // Pumps pending window messages; true once Cancel was pressed.
    virtual bool ProcessMessages() = 0;
    virtual void Finish() = 0;
};

// Components of the report's owner that band data sources and field references name.
struct TfrComponents {
    std::vector<TQuery*> Queries;
    std::vector<TfrDataset*> Datasets;
    void Add(TQuery* q) { Queries.push_back(q); }
    void Add(TfrDataset* d) { Datasets.push_back(d); }
    void Remove(const void* component);
    TQuery* FindQuery(const std::string& name) const;
    TfrDataset* FindDataset(const std::string& name) const;
};
// The calling thread's session's (Session.h), for callers outside the engine.
TfrComponents& frComponents();

// Hooks the program installs: preparing (the band engine, InstallBandEngine), showing the prepared
// pages (the preview) and designing (the designer) for TfrReport, the progress window and the error
// box ("错误").
struct TfrEngineHooks {
    std::function<bool(TfrReport&)> Prepare;
    std::function<void(TfrReport&)> ShowPrepared;
    std::function<int(TfrReport&)> Design;
    std::function<std::unique_ptr<TfrProgress>()> MakeProgress;
    std::function<void(const std::string& title, const std::string& text)> ErrorBox;
    // The report component's name shown in error texts.
    std::string ReportName = "frReport1";
    // Told, once preparation ends, what the report holds that the engine could not print (one text,
    // one item a line); the prepared pages keep everything else. Unset: the error box shows it.
    std::function<void(const std::string& text)> Unprinted;
    // Shows a dialog page modally before the report is prepared; gives its modal result (mrOk goes on,
    // anything else cancels the preparation). Unset: every dialog counts as confirmed.
    std::function<int(TfrPage& page)> ShowDialog;
};
// The calling thread's session's (Session.h), for callers outside the engine.
TfrEngineHooks& frEngineHooks();

} // namespace vantaro
