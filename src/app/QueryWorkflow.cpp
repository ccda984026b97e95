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
    frReport1_->Dataset = frDBDataSet1_.get();
    // Band data sources and field references name these components.
    frComponents().Add(query1_.get());
    frComponents().Add(frDBDataSet1_.get());
    frReport1_->OnGetValue = [this](const std::string& parName, Variant& parValue) {
        GetReportValue(parName, parValue, shading_, hospitalName_, slots_, runState_);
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

void TQueryWorkflow::Start()
{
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
    const auto warn = [this](const std::string& text) {
        if (std::find(warned_.begin(), warned_.end(), text) != warned_.end())
            return;
        warned_.push_back(text);
        if (OnWarning)
            OnWarning(text);
        else
            std::cerr << "vantaro: 警告：" << text << '\n';
    };
    if (const auto entry = FindDictEntry(*dictionary, slot.Key, FindFileNoCase(programFolder_, "dict.dat"), warn))
        ApplyDictEntry(slot, *entry, [this](const std::string& sql) { return LoadValueList(sql); });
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

TRunOutcome TQueryWorkflow::Run(const TEditStringSource& editString)
{
    workingSql_ = queryText_;
    TRunOutcome run = PerformRun(queryText_, slots_, editString, runState_,
                                 [this](const TCrossDef& def) { return GenerateCrossTabSql(*database_, def); },
                                 *query1_);
    if (run.Executed)
        workingSql_ = run.WorkingSql;
    return run;
}

// ---- reports ----

bool TQueryWorkflow::MakeReport(const std::string& title)
{
    if (!currentQueryPath_.empty()) {
        const std::string templatePath = ReportTemplatePath(currentQueryPath_);
        if (IsFile(templatePath) && ReadConfigBool("AutoUseTemplate")) {
            reportShown_ = false;
            frReport1_->LoadFromFile(templatePath);
            TControlsOff off(*query1_);
            if (frReport1_->PrepareReport()) {
                frReport1_->ShowPreparedReport();
                reportShown_ = true;
            }
            return true;
        }
    }
    TControlsOff off(*query1_);
    TfrQuerySource source(*query1_);
    Tfr builder;
    builder.SetReport(frReport1_.get());
    builder.SetDataSet(&source);
    builder.SetTitle(title);
    builder.SetParams(ReportParamText(slots_));
    builder.SetSettings(ReadTfrSettings(iniPath_));
    reportShown_ = false;
    builder.Run();
    reportShown_ = true;
    return false;
}

void TQueryWorkflow::OpenQueryTemplate()
{
    // A query without a template keeps the report held, the last one F8 built.
    if (!currentQueryPath_.empty()) frReport1_->LoadFromFile(ReportTemplatePath(currentQueryPath_));
    NameReportAfterQuery();
}

void TQueryWorkflow::NameReportAfterQuery()
{
    if (!currentQueryPath_.empty())
        frReport1_->FileName = ReportTemplatePath(currentQueryPath_);
}

void TQueryWorkflow::SaveQueryTemplate()
{
    if (currentQueryPath_.empty())
        throw Error("你还没有选择报表，无法保存报表模板。");
    // An empty report would silently replace a working template with nothing.
    if (frReport1_->Pages.Count() == 0)
        throw Error("还没有可保存的报表：请先生成或载入报表。");
    frReport1_->SaveToFile(ReportTemplatePath(currentQueryPath_));
}

} // namespace vantaro
