// The headless commands' command line: the usage text and the reading of the arguments into a request,
// every refusal a message that names the argument.
#include "app/HeadlessReport.h"

#include "app/QryPack.h"
#include "base/Error.h"
#include "base/TextOps.h"
#include "report/engine/ReportPrint.h"

#include <charconv>

namespace vantaro {

namespace {

// Splits "--name=value" or takes the next argument as the value.
std::string OptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name)
{
    // The caller has already matched arg against name with IsOption, so the character after name
    // is either '=' or the end. "--pdf=a.pdf" gives "a.pdf" and "--pdf=" gives an empty value;
    // otherwise the next argument is consumed and i advanced past it, even if that argument starts
    // with "--".
    const std::string& arg = args[i];
    if (arg.size() > name.size() && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    if (i + 1 >= args.size())
        throw Error(name + " 后面缺少值");
    return args[++i];
}

bool IsOption(const std::string& arg, const std::string& name)
{
    // Either the exact name or the name followed by '=': "--pdf=x" matches "--pdf" but "--pdfx"
    // does not, so "--xls" never matches "--xlsx".
    return arg == name || (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=');
}

std::pair<int, std::string> ParseParam(const std::string& text)
{
    // Without an '=' the index stays empty and is refused. The index is trimmed, but the value
    // (everything after the first '=') is not: " 3 =abc" gives {3, "abc"}, "2=a=b" gives {2,
    // "a=b"}, and "10=x" is refused because the index must be a single digit below kSlotCount.
    const std::size_t eq = text.find('=');
    const std::string index = eq == std::string::npos ? std::string() : Trim(text.substr(0, eq));
    if (index.size() != 1 || index[0] < '0' || index[0] >= '0' + kSlotCount)
        throw Error("--param 应写作 编号=值，编号为 0 到 7：“" + text + "”");
    return {index[0] - '0', text.substr(eq + 1)};
}

} // namespace

std::string HeadlessUsage()
{
    // One text covers every command form, including the window's own command line and the exit
    // codes.
    return "用法: vantaro --report 查询名 [--param 编号=值 ...] [--pdf 文件] [--frp 文件]\n"
           "              [--xlsx 文件 [--xlsx-page-breaks]] [--csv 文件 [--csv-page-headers]] [--html 文件] [--txt 文件]\n"
           "              [--print 打印机 [--copies 份数] [--pages 页范围]]\n"
           "  在程序目录的查询库中运行查询，按报表按钮的规则（报表模板或自动报表）生成报表，不打开窗口。\n"
           "  --param 编号=值  参数编号 0 到 7 的值，如同在参数栏中输入；空值去掉该条件；\n"
           "                  未给出的参数取其默认值。日期写作 yyyy-mm-dd 或 yyyy-mm-dd hh:nn:ss，复选框写 0 或 1；\n"
           "                  2000-01-01 与参数栏中一样表示空日期。\n"
           "  --pdf 文件       把报表页写成 PDF 文件\n"
           "  --frp 文件       把准备好的报表页写成 .frp 文件（可在预览中打开）\n"
           "  --xlsx 文件      把报表写成 Excel 工作簿（单元格按报表对象排列，数字为数值，页头页脚各一次）\n"
           "  --csv 文件       把报表写成 CSV（每个带区行一行，分号分隔，UTF-8；不含页头页脚）\n"
           "  --xlsx-page-breaks  工作簿中每个报表页另起一个打印页\n"
           "  --csv-page-headers  CSV 中保留每页的页头和页脚\n"
           "  --html 文件      把报表写成一个网页（每页一个表格）\n"
           "  --txt 文件       把报表写成文本（按对象位置排列，页间用换页符）\n"
           "  --print 打印机   在该打印机上打印报表（打印机名同打印对话框中的名称）\n"
           "  --copies 份数    打印份数，逐份打印（默认 1）\n"
           "  --pages 页范围   要打印的页，如 1,3,5-12 或 3-（默认全部页）\n"
           "  至少给出 --pdf、--frp 或 --print 之一；--pdf 与 --frp 都给出时，只有两个文件都完整写成才一起替换。\n"
           "用法: vantaro --export 查询名 [--param 编号=值 ...] (--xls|--xlsx|--csv|--txt|--rtf) 文件\n"
           "  同样运行查询，把全部行按窗口中网格的列、显示格式和文字（带标题；配置 FooterSums 打开时另加合计行）\n"
           "  导出为一个文件：\n"
           "  --xls  Excel 工作表（连同标题和合计行最多 65536 行：65535 行数据，有合计行时 65534 行）\n"
           "  --xlsx Excel 工作簿（数值为数值，日期按 DateMask）\n"
           "  --csv  以分号分隔的 CSV（UTF-8）          --txt   以制表符分隔的文本（UTF-8）\n"
           "  --rtf  RTF 表格\n"
           "用法: vantaro --grid-print 查询名 [--param 编号=值 ...] [--project 方案名] [--landscape] [--fit-width]\n"
           "              (--pdf 文件 | --print 打印机)\n"
           "  运行查询并按“打印网格”的规则打印结果网格（页眉为查询名，页脚为页码），写成 PDF 文件或送到打印机。\n"
           "  --project 方案名  使用程序目录中保存的打印方案（方案名.ps）的页眉、页脚、前后文字、边界、颜色和方向\n"
           "  --landscape       纸张横放（不论方案如何）\n"
           "  --fit-width       把网格缩小到一页宽，不再横向分页\n"
           "  --copies、--pages 与报表命令相同\n"
           "用法: vantaro [--folder 目录] [文件.frf|文件.frp|文件.qry]\n"
           "  打开主窗口；给出的文件打开在设计器（报表模板）、预览（准备好的报表）或主窗口中选中（查询）。\n"
           "  程序目录：程序旁边有 vantaro.ini 时就是程序所在的目录；否则为 --folder 目录、环境变量 VANTARO_FOLDER、\n"
           "  或 $XDG_DATA_HOME/vantaro（默认 ~/.local/share/vantaro，首次启动时从示范目录创建）。以上命令都可加 --folder。\n"
           "成功时退出码为 0，失败为 1，参数错误为 2。\n";
}

namespace {

// Each export format option of --export with its format. The report command reuses "--xlsx",
// "--csv" and "--txt" through these entries and sorts them out by name after the loop.
struct TFormatOption {
    const char* Name;
    TExportFormat Format;
};
constexpr TFormatOption kFormatOptions[] = {
    {"--xls", TExportFormat::Xls}, {"--xlsx", TExportFormat::Xlsx}, {"--csv", TExportFormat::Csv},
    {"--txt", TExportFormat::Txt}, {"--rtf", TExportFormat::Rtf},
};

} // namespace

namespace {

// The commands' options besides the export formats of --export: whether each takes a value.
struct TCommandOption {
    const char* Name;
    bool TakesValue;
};
// TakesValue marks options whose value may follow as a separate argument. "--html" is here rather
// than among the formats because only --report accepts it.
constexpr TCommandOption kCommandOptions[] = {
    {"--report", true},     {"--export", true},    {"--grid-print", true},        {"--param", true},
    {"--pdf", true},        {"--frp", true},       {"--print", true},             {"--copies", true},
    {"--pages", true},      {"--project", true},   {"--html", true},              {"--landscape", false},
    {"--fit-width", false}, {"--xlsx-page-breaks", false}, {"--csv-page-headers", false},
};

} // namespace

// Only the exact name counts, so "--pdf=x" gives false: its value is already inside it. Every
// format option takes a value.
bool IsHeadlessValueOption(const std::string& arg)
{
    for (const TCommandOption& o : kCommandOptions)
        if (o.TakesValue && arg == o.Name)
            return true;
    for (const TFormatOption& f : kFormatOptions)
        if (arg == f.Name)
            return true;
    return false;
}

std::optional<THeadlessRequest> ParseHeadlessArgs(const std::vector<std::string>& args)
{
    // The window's own options are Qt's (-platform, -style, ...; Qt takes them with two dashes as
    // well). Any other "--" option is meant for a command: a typo must not open the window instead.
    static const char* const qtOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                            "qwindowgeometry", "qwindowicon", "qwindowtitle", "reverse",
                                            "session", "style", "stylesheet", "widgetcount", "display",
                                            "geometry", "nograb", "dograb", "sync", "qmljsdebugger"};
    // An argument counts as a request when it starts with "--" (a bare "--" does not) and is no Qt
    // option. substr(1) drops one dash, so "--style=x" is tested as "-style=x" against "-style".
    // Arguments with one dash never count. When nothing counts, nullopt leaves the whole command
    // line to the window.
    bool asked = false;
    for (const std::string& arg : args) {
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            bool qt = false;
            for (const char* name : qtOptions)
                qt = qt || IsOption(arg.substr(1), std::string("-") + name);
            asked = asked || !qt;
        }
        for (const TCommandOption& o : kCommandOptions)
            asked = asked || IsOption(arg, o.Name);
        for (const TFormatOption& f : kFormatOptions)
            asked = asked || IsOption(arg, f.Name);
    }
    if (!asked)
        return std::nullopt;

    THeadlessRequest request;
    bool haveReport = false, haveExport = false, haveGridPrint = false, haveCopies = false, havePages = false;
    // Counts the kFormatOptions occurrences only; the --html files go to formatFiles uncounted.
    int formats = 0;
    // Every format option given, by name: --export takes one, --report the four of the export filters.
    std::vector<std::pair<std::string, std::string>> formatFiles;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Resolved before the chain, so the format branch below is taken only after the named
        // options have not matched.
        const TFormatOption* format = nullptr;
        for (const TFormatOption& f : kFormatOptions)
            if (IsOption(arg, f.Name))
                format = &f;
        if (IsOption(arg, "--report")) {
            // A repeated command overwrites the query name, so the later one wins. Giving two
            // different commands is refused after the loop.
            request.Query = Trim(OptionValue(args, i, "--report"));
            haveReport = true;
        } else if (IsOption(arg, "--export")) {
            request.Query = Trim(OptionValue(args, i, "--export"));
            haveExport = true;
        } else if (IsOption(arg, "--grid-print")) {
            request.Query = Trim(OptionValue(args, i, "--grid-print"));
            haveGridPrint = true;
        } else if (arg == "--landscape") {
            request.Landscape = true;
        } else if (arg == "--fit-width") {
            request.FitWidth = true;
        } else if (arg == "--xlsx-page-breaks") {
            request.XlsxPageBreaks = true;
        } else if (arg == "--csv-page-headers") {
            request.CsvPageHeaders = true;
        } else if (IsOption(arg, "--project")) {
            request.Project = Trim(OptionValue(args, i, "--project"));
        } else if (IsOption(arg, "--param")) {
            auto param = ParseParam(OptionValue(args, i, "--param"));
            // Each parameter index may be given once; "--param 1=a --param 1=b" is refused.
            for (const auto& given : request.Params)
                if (given.first == param.first)
                    throw Error("参数编号 " + std::to_string(param.first) + " 给了两次");
            request.Params.push_back(std::move(param));
        } else if (IsOption(arg, "--pdf")) {
            // File names are kept untrimmed, unlike query and printer names; a repeated option
            // overwrites the earlier name.
            request.PdfFile = OptionValue(args, i, "--pdf");
        } else if (IsOption(arg, "--frp")) {
            request.FrpFile = OptionValue(args, i, "--frp");
        } else if (format) {
            // Format and ExportFile keep only the last format option, while formatFiles records
            // every one, so the checks below can still see repeats.
            request.Format = format->Format;
            request.ExportFile = OptionValue(args, i, format->Name);
            formatFiles.emplace_back(format->Name, request.ExportFile);
            ++formats;
        } else if (IsOption(arg, "--html")) {
            formatFiles.emplace_back("--html", OptionValue(args, i, "--html"));
        } else if (IsOption(arg, "--print")) {
            // The name is trimmed first, so "--print ' '" is refused as a missing printer.
            request.Printer = Trim(OptionValue(args, i, "--print"));
            if (request.Printer.empty())
                throw Error("--print 后面缺少打印机名");
        } else if (IsOption(arg, "--copies")) {
            const std::string text = Trim(OptionValue(args, i, "--copies"));
            int copies = 0;
            // The whole text must be a number from 1 to 999: "", "3x", "0", "1000" and "+3" are
            // refused, because from_chars takes no leading '+'.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), copies);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() || copies < 1 || copies > 999)
                throw Error("--copies 应为 1 到 999 的份数，而不是“" + text + "”");
            request.Copies = copies;
            haveCopies = true;
        } else if (IsOption(arg, "--pages")) {
            request.Pages = OptionValue(args, i, "--pages");
            ParsePageRange(request.Pages, 1);  // a part that is no page number is refused here
            havePages = true;
        } else {
            // Any other argument is refused, positional ones included, so "--report q file.frf"
            // fails on "file.frf".
            throw Error("不认识的参数“" + arg + "”");
        }
    }
    if (int(haveReport) + int(haveExport) + int(haveGridPrint) > 1)
        throw Error("--report、--export 和 --grid-print 只能给出一个");
    if (haveExport) {
        request.Command = THeadlessCommand::Export;
        if (request.Query.empty())
            throw Error("缺少 --export 查询名");
        if (!request.PdfFile.empty() || !request.FrpFile.empty() || !request.Printer.empty() || haveCopies || havePages)
            throw Error("--pdf、--frp、--print、--copies 和 --pages 不能与 --export 一起用");
        if (!request.Project.empty() || request.Landscape || request.FitWidth)
            throw Error("--project、--landscape 和 --fit-width 只用于 --grid-print");
        if (request.XlsxPageBreaks || request.CsvPageHeaders)
            throw Error("--xlsx-page-breaks 和 --csv-page-headers 只用于 --report");
        // Exactly one format option and a non-empty file are required: "--csv a --csv b" makes
        // formats 2 and is refused.
        if (formats != 1 || request.ExportFile.empty())
            throw Error("--export 要给出且只给出一个 --xls、--xlsx、--csv、--txt 或 --rtf 文件");
        // formatFiles can differ from formats only by --html entries.
        if (static_cast<int>(formatFiles.size()) != formats)
            throw Error("--html 只用于 --report");
        return request;
    }
    if ((request.Landscape || request.FitWidth) && !haveGridPrint)
        throw Error("--landscape 和 --fit-width 只用于 --grid-print");
    // Here no --export was given, so format files without --report belong to nothing; with
    // --grid-print they are refused the same way.
    if (!haveReport && !formatFiles.empty())
        throw Error("--xls、--xlsx、--csv、--txt、--rtf 属于 --export，--html 属于 --report");
    for (const auto& [name, file] : formatFiles) {
        // "--xls" and "--rtf" have no report field and are refused. A target already filled means
        // the same option was given twice.
        std::string* target = name == "--xlsx" ? &request.XlsxFile : name == "--csv" ? &request.CsvFile
                            : name == "--html" ? &request.HtmlFile : name == "--txt" ? &request.TxtFile : nullptr;
        if (!target)
            throw Error(name + " 只用于 --export；报表可写 --xlsx、--csv、--html 或 --txt");
        if (!target->empty())
            throw Error(name + " 给了两次");
        if (file.empty())
            throw Error(name + " 后面缺少文件名");
        *target = file;
    }
    // The report forms do not use ExportFile. Format keeps the last format given.
    request.ExportFile.clear();
    if (request.XlsxPageBreaks && request.XlsxFile.empty())
        throw Error("--xlsx-page-breaks 只用于 --report 的 --xlsx 文件");
    if (request.CsvPageHeaders && request.CsvFile.empty())
        throw Error("--csv-page-headers 只用于 --report 的 --csv 文件");
    if (haveGridPrint) {
        request.Command = THeadlessCommand::GridPrint;
        if (request.Query.empty())
            throw Error("缺少 --grid-print 查询名");
        if (!request.FrpFile.empty())
            throw Error("--frp 只用于 --report");
        // Equal emptiness means both or neither were given, so exactly one of --pdf and --print is
        // required.
        if (request.PdfFile.empty() == request.Printer.empty())
            throw Error("--grid-print 要给出 --pdf 或 --print 之一");
        if ((haveCopies || havePages) && request.Printer.empty())
            throw Error("--copies 和 --pages 只用于 --print");
        return request;
    }
    if (!request.Project.empty())
        throw Error("--project 只用于 --grid-print");
    if (!haveReport || request.Query.empty())
        throw Error("缺少 --report 查询名");
    // What remains is the report command, which needs at least one output: a PDF, a
    // prepared-report file, a printer or an export file.
    if (request.PdfFile.empty() && request.FrpFile.empty() && request.Printer.empty() && formatFiles.empty())
        throw Error("至少要给出 --pdf、--frp、--xlsx、--csv、--html、--txt 或 --print");
    if ((haveCopies || havePages) && request.Printer.empty())
        throw Error("--copies 和 --pages 只用于 --print");
    return request;
}

} // namespace vantaro
