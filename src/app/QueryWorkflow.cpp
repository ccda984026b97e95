#include "app/QueryWorkflow.h"

#include "app/Dictionary.h"
#include "app/ParamLogic.h"
#include "app/TSQLMade.h"
#include "app/Tfr.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "base/TextOps.h"
#include "db/Database.h"
#include "db/Query.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Dataset.h"
#include "report/engine/Report.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace vantaro {

namespace {

// Keeps a dataset's controls disabled for a scope, however it is left.
class TControlsOff {
public:
    explicit TControlsOff(TQuery& query) : query_(query) { query_.DisableControls(); }
    ~TControlsOff() { query_.EnableControls(); }
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;

private:
    TQuery& query_;
};

bool IsFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

} // namespace

TQueryWorkflow::TQueryWorkflow(const std::string& programFolder)
{
    programFolder_ = programFolder;
    if (programFolder_.empty() || programFolder_.back() != '/')
        programFolder_ += '/';
    libraryPath_ = programFolder_ + "查询库";
    iniPath_ = programFolder_ + "vantaro.ini";

    database_ = std::make_unique<TDatabase>();
    database_->AliasName = "OVRA";
    database_->DatabaseName = "his";
    database_->LoginPrompt = false;
    database_->IniFileName = iniPath_;
    // Deployment values; the alias section of the configuration gives the real ones.
    database_->SetParam("user name", "");
    database_->SetParam("password", "");
    query1_ = std::make_unique<TQuery>(database_.get());
    query1_->Name = "Query1";
    qtemp_ = std::make_unique<TQuery>(database_.get());
    qtemp_->Name = "Qtemp";
    frReport1_ = std::make_unique<TfrReport>();
    frDBDataSet1_ = std::make_unique<TfrDBDataSet>();
    frDBDataSet1_->Name = "frDBDataSet1";
    frDBDataSet1_->SetDataSet(query1_.get());
    // The report's rows are the result of a query run in the window; a report prepared with none (a
    // template opened from the desktop and previewed) says so instead of running an empty statement.
    frDBDataSet1_->OpenDataSource = false;
    frDBDataSet1_->OnOpen = [this](TfrDataset*) {
        if (!query1_->Active())
            throw Error("报表的数据 frDBDataSet1 来自主窗口的查询结果，但还没有查询结果：请在主窗口中选择查询并按 F5 查询，再预览报表。");
    };
    frReport1_->Dataset = frDBDataSet1_.get();
    // Band data sources and field references name these components.
    frComponents().Add(query1_.get());
    frComponents().Add(frDBDataSet1_.get());
    // A report is of the result: its parameters are those of the run that made it, whatever query
    // has been selected since.
    frReport1_->OnGetValue = [this](const std::string& parName, Variant& parValue) {
        GetReportValue(parName, parValue, shading_, hospitalName_, result_ ? result_->Slots : slots_,
                       result_ ? result_->Run : runState_);
    };
}

TQueryWorkflow::~TQueryWorkflow()
{
    frComponents().Remove(frDBDataSet1_.get());
    frComponents().Remove(query1_.get());
    try {
        database_->Close();
    } catch (const std::exception&) {
        // Nothing is left to tell at shutdown.
    }
    frReport1_.reset();
    qtemp_.reset();
    query1_.reset();
    database_.reset();
}

void TQueryWorkflow::Warn(const std::string& text)
{
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end())
        return;
    warned_.push_back(text);
    if (OnWarning)
        OnWarning(text);
    else
        std::cerr << "vantaro: 警告：" << text << '\n';
}

void TQueryWorkflow::Start()
{
    // A configuration that is not INI text reads as empty: every setting takes its default. The
    // program still starts, but the operator learns which file was passed over.
    if (IsFile(iniPath_)) {
        const IniFile ini(iniPath_);
        const std::vector<int> bad = ini.UnreadableLines();
        if (!bad.empty())
            Warn("配置文件“" + iniPath_ + "”有 " + std::to_string(bad.size()) + " 行不是“[节]”或“键=值”（第一处在第 " +
                 std::to_string(bad.front()) + " 行），这些行被忽略" +
                 (ini.SectionExists("system") ? std::string() : "；文件中没有 [system] 节，所有设置取默认值"));
    }
    qtemp_->Close();
    qtemp_->SQL().Clear();
    qtemp_->SQL().Add("select fHospitalName  from 医院信息描述表");
    qtemp_->Open();
    hospitalName_ = Trim(qtemp_->Fields(0).AsString());
    qtemp_->Close();
    autoFitAtStart_ = ReadConfigBool("AutoFitWidth");
    shading_ = ReadConfigBool("BackColoreEnable");
}

bool TQueryWorkflow::ReadConfigBool(const char* key) const { return ReadIniBool(iniPath_, "system", key); }

void TQueryWorkflow::ReloadShading() { shading_ = ReadConfigBool("BackColoreEnable"); }

void TQueryWorkflow::SetRemembered(const std::string& start, const std::string& end)
{
    runState_.RememberedStart = start;
    runState_.RememberedEnd = end;
}

// ---- query files ----

std::vector<std::string> TQueryWorkflow::QueryNames() const
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(libraryPath_), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const fs::path name = it->path().filename();
        if (UpperCase(name.extension().string()) != ".QRY")
            continue;
        names.push_back(name.stem().string());
    }
    // The listing of the file system the program came from is in name order; readdir order is not.
    std::sort(names.begin(), names.end());
    return names;
}

bool IsPlainQueryName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool TQueryWorkflow::SelectQuery(const std::string& name, const std::function<void()>& resetPanel)
{
    // A query is named as the tree shows it: a file of the library itself, never a path that leads
    // out of it.
    if (!IsPlainQueryName(name))
        return false;
    currentQueryPath_ = FindFileNoCase(libraryPath_, name + ".qry");
    if (!IsFile(currentQueryPath_))
        return false;
    const DecodedText file = ReadTextFile(currentQueryPath_);
    currentQueryEncoding_ = file.encoding;
    queryFileText_ = file.text;
    queryText_ = NormalizeQueryText(file.text);

    if (resetPanel)
        resetPanel();
    ResetSlots();
    warned_.clear();
    workingSql_ = queryText_;
    paramCount_ = 0;
    // A damaged query is refused: run as it stands it would silently drop or mangle its conditions.
    // Its text stays on show to be mended and saved, but there is nothing to run until it is.
    try {
        CheckQueryBrackets(file.text, currentQueryPath_);
    } catch (const Error&) {
        queryText_.clear();
        workingSql_.clear();
        throw;
    }
    std::optional<std::vector<std::string>> dictionary;
    paramCount_ = ReadPlaceholders(queryText_, slots_, currentQueryPath_, [&](TQryPack& slot) { LookupKey(slot, dictionary); });
    return true;
}

void TQueryWorkflow::ResetSlots()
{
    for (TQryPack& slot : slots_) {
        slot.Flag.clear();
        slot.Used = false;
    }
}

void TQueryWorkflow::LookupKey(TQryPack& slot, std::optional<std::vector<std::string>>& dictionary)
{
    // The dictionary is read once per selection, at the first placeholder that needs it.
    if (!dictionary)
        dictionary = ReadDictionaryLines(programFolder_);
    const auto warn = [this](const std::string& text) { Warn(text); };
    const std::string dictFile = FindFileNoCase(programFolder_, "dict.dat");
    if (const auto entry = FindDictEntry(*dictionary, slot.Key, dictFile, warn))
        ApplyDictEntry(slot, *entry, [&](const std::string& sql) {
            // The engine's message alone ("no such column") would not say which list is broken.
            try {
                return LoadValueList(sql);
            } catch (const std::exception& e) {
                throw Error("字典文件“" + dictFile + "”中“" + entry->Key + "”一项的取值 SQL 出错：" + e.what());
            }
        });
    else
        ApplyNoDictEntry(slot);
}

std::vector<std::pair<std::string, std::string>> TQueryWorkflow::LoadValueList(const std::string& sql)
{
    qtemp_->Close();
    qtemp_->SQL().Clear();
    qtemp_->SQL().Add(sql);
    qtemp_->Open();
    std::vector<std::pair<std::string, std::string>> rows;
    for (qtemp_->First(); !qtemp_->Eof(); qtemp_->Next())
        rows.emplace_back(Trim(qtemp_->Fields(0).AsString()), Trim(qtemp_->Fields(1).AsString()));
    return rows;
}

void TQueryWorkflow::SetNewQueryPath(const std::string& path)
{
    currentQueryPath_ = path;
    currentQueryEncoding_ = TextEncoding::Gb;
    // Nothing of the query chosen before stays to be run under the new one's name.
    queryFileText_.clear();
    queryText_.clear();
    workingSql_.clear();
    ResetSlots();
    paramCount_ = 0;
}

void TQueryWorkflow::SaveQueryText(const std::string& text) const
{
    if (currentQueryPath_.empty())
        throw Error("你还没有选择查询，无法保存查询。");
    WriteTextFile(currentQueryPath_, text, currentQueryEncoding_);
}

std::string TQueryWorkflow::InitialValue(int slot) const
{
    return vantaro::InitialValue(slots_[static_cast<std::size_t>(slot)], runState_.RememberedStart,
                                 runState_.RememberedEnd, CurrentDate());
}

std::string TQueryWorkflow::PanelValue(int slot) const
{
    return EditorValue(slots_[static_cast<std::size_t>(slot)], InitialValue(slot));
}

// ---- running ----

TRunOutcome TQueryWorkflow::Run(const TEditStringSource& editString, const std::string& title)
{
    workingSql_ = queryText_;
    TRunOutcome run = PerformRun(queryText_, slots_, editString, runState_,
                                 [this](const TCrossDef& def) { return GenerateCrossTabSql(*database_, def); },
                                 *query1_);
    // The engine's message names neither the query nor its file.
    if (run.Failure && !currentQueryPath_.empty())
        run.Failure->Detail = "查询文件“" + currentQueryPath_ + "”：" + run.Failure->Detail;
    if (!run.Executed)
        return run;
    workingSql_ = run.WorkingSql;
    result_.reset();
    if (run.Failure || !query1_->Active())
        return run;
    TResultOrigin origin;
    origin.Serial = ++runs_;
    origin.QueryPath = currentQueryPath_;
    origin.Title = title.empty() ? std::filesystem::path(currentQueryPath_).stem().string() : title;
    origin.Slots = slots_;
    for (TQryPack& slot : origin.Slots)
        slot.Control = nullptr; // the panel's controls belong to the current query
    origin.Run = runState_;
    origin.Sql = run.WorkingSql;
    result_ = std::move(origin);
    return run;
}

bool TQueryWorkflow::ResultIsOfCurrentQuery() const
{
    return result_ && !currentQueryPath_.empty() && result_->QueryPath == currentQueryPath_;
}

namespace {

// The report walks the result from its first record (a field in a title band shows the first
// record, not wherever the grid's cursor stood); the grid's cursor is put back afterwards.
class TFromFirstRecord {
public:
    explicit TFromFirstRecord(TQuery& query) : query_(query)
    {
        if (!query_.Active())
            return;
        mark_ = query_.GetBookmark();
        query_.First();
    }
    ~TFromFirstRecord()
    {
        try {
            if (query_.Active() && !mark_.IsNone() && query_.BookmarkValid(mark_))
                query_.GotoBookmark(mark_);
        } catch (const std::exception&) {
            // The cursor stays where the report left it.
        }
        query_.FreeBookmark(mark_);
    }
    TFromFirstRecord(const TFromFirstRecord&) = delete;
    TFromFirstRecord& operator=(const TFromFirstRecord&) = delete;

private:
    TQuery& query_;
    TBookmark mark_;
};

} // namespace

// ---- reports ----

bool TQueryWorkflow::MakeReport(const std::string& title)
{
    // The report is of the result in Query1: the query, title and parameters of the run that made it.
    const std::string& queryPath = result_ ? result_->QueryPath : currentQueryPath_;
    const TSlots& slots = result_ ? result_->Slots : slots_;
    const std::string reportTitle = !title.empty() ? title : result_ ? result_->Title : std::string();
    heldSerial_ = result_ ? result_->Serial : 0;
    heldQueryPath_ = queryPath;
    heldAutomatic_ = false;
    heldTitle_ = reportTitle;
    if (!queryPath.empty()) {
        const std::string templatePath = ReportTemplatePath(queryPath);
        std::error_code ec;
        // Anything under the template's name that is not a file is met below with the reader's message.
        if (std::filesystem::exists(std::filesystem::symlink_status(templatePath, ec)) && ReadConfigBool("AutoUseTemplate")) {
            reportShown_ = false;
            // Raises, naming the file, for a template that is damaged or not a file at all.
            frReport1_->LoadFromFile(templatePath);
            // Named after its template in the preview's caption and the files written from it.
            frReport1_->Title = std::filesystem::path(templatePath).stem().string();
            TControlsOff off(*query1_);
            TFromFirstRecord first(*query1_);
            if (frReport1_->PrepareReport()) {
                frReport1_->ShowPreparedReport();
                reportShown_ = true;
            }
            return true;
        }
    }
    TControlsOff off(*query1_);
    TFromFirstRecord first(*query1_);
    TfrQuerySource source(*query1_);
    Tfr builder;
    builder.SetReport(frReport1_.get());
    builder.SetDataSet(&source);
    builder.SetTitle(reportTitle);
    frReport1_->Title = reportTitle;
    builder.SetParams(ReportParamText(slots));
    builder.SetSettings(ReadTfrSettings(iniPath_));
    reportShown_ = false;
    builder.Run();
    heldAutomatic_ = true;
    reportShown_ = true;
    return false;
}

bool TQueryWorkflow::RelayOutHeldReport(int orientation, const Rect& margins)
{
    if (!heldAutomatic_ || !HeldReportIsOfResult() || !query1_->Active())
        return false;
    TfrSettings settings = ReadTfrSettings(iniPath_);
    settings.Orientation = orientation;
    settings.Left = std::to_string(margins.left);
    settings.Top = std::to_string(margins.top);
    settings.Right = std::to_string(margins.right);
    settings.Bottom = std::to_string(margins.bottom);
    TControlsOff off(*query1_);
    TFromFirstRecord first(*query1_);
    TfrQuerySource source(*query1_);
    Tfr builder;
    builder.SetReport(frReport1_.get());
    builder.SetDataSet(&source);
    builder.SetTitle(heldTitle_);
    builder.SetParams(ReportParamText(result_->Slots));
    builder.SetSettings(settings);
    builder.Measure();
    builder.Build();
    return true;
}

void TQueryWorkflow::OpenQueryTemplate()
{
    // A query without a template keeps the report held, the last one F8 built.
    if (!currentQueryPath_.empty() && frReport1_->LoadFromFile(ReportTemplatePath(currentQueryPath_))) {
        heldAutomatic_ = false;
        heldSerial_ = 0;
        heldQueryPath_.clear();
    }
    NameReportAfterQuery();
}

void TQueryWorkflow::NameReportAfterQuery()
{
    const std::string& queryPath = heldQueryPath_.empty() ? currentQueryPath_ : heldQueryPath_;
    if (!queryPath.empty())
        frReport1_->FileName = ReportTemplatePath(queryPath);
}

void TQueryWorkflow::SaveQueryTemplate()
{
    // The held report is the template of the query it was made for, not of one selected since.
    const std::string& queryPath = heldQueryPath_.empty() ? currentQueryPath_ : heldQueryPath_;
    if (queryPath.empty())
        throw Error("你还没有选择报表，无法保存报表模板。");
    // An empty report would silently replace a working template with nothing.
    if (frReport1_->Pages.Count() == 0)
        throw Error("还没有可保存的报表：请先生成或载入报表。");
    frReport1_->SaveToFile(ReportTemplatePath(queryPath));
}

} // namespace vantaro
