/*
 * Sorts the launch arguments into a chosen program folder, at most one file to open and the rest
 * for the windowless commands, and settles which program folder this start uses. FileKindOf judges
 * a name by its lower-cased extension. SplitLaunchArgs uses it to refuse files the program cannot
 * open, and asks IsHeadlessValueOption so an option's value is never taken for the file.
 * ResolveProgramFolder prefers a query file's own folder above "查询库"; otherwise it applies the
 * folder rule and prepares that folder, possibly from the demo folder.
 */
#include "app/OpenFile.h"

#include "app/HeadlessReport.h"
#include "app/ProgramFolder.h"
#include "base/Error.h"
#include "base/TextOps.h"

#include <filesystem>

namespace vantaro {

namespace fs = std::filesystem;

std::optional<TFileKind> FileKindOf(const std::string& path)
{
    const std::string ext = LowerCase(fs::path(path).extension().string());
    if (ext == ".frf")
        return TFileKind::Template;
    if (ext == ".frp")
        return TFileKind::Prepared;
    if (ext == ".qry")
        return TFileKind::Query;
    return std::nullopt;
}

TLaunchArgs SplitLaunchArgs(const std::vector<std::string>& args)
{
    TLaunchArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--folder=" is nine characters, so substr(9) keeps what follows it; "--folder=" with
        // nothing after it is refused just like a missing value.
        if (arg == "--folder" || arg.rfind("--folder=", 0) == 0) {
            if (arg == "--folder") {
                if (i + 1 >= args.size())
                    throw Error("--folder 后面缺少文件夹名");
                out.Folder = args[++i];
            } else {
                out.Folder = arg.substr(9);
            }
            if (out.Folder.empty())
                throw Error("--folder 后面缺少文件夹名");
            continue;
        }
        // The value stays next to its option in Rest, so in "--pdf a.frp" the a.frp is not opened;
        // an option given last without a value passes through alone for the command parser to
        // judge.
        if (IsHeadlessValueOption(arg)) {
            out.Rest.push_back(arg);
            if (i + 1 < args.size())
                out.Rest.push_back(args[++i]);
            continue;
        }
        // Empty arguments and every other option pass through untouched, in order.
        if (arg.empty() || arg[0] == '-') {
            out.Rest.push_back(arg);
            continue;
        }
        if (!out.File.empty())
            throw Error("只能打开一个文件，却给出了“" + out.File + "”和“" + arg + "”");
        if (!FileKindOf(arg))
            throw Error("不能打开“" + arg + "”：只打开报表模板 (.frf)、准备好的报表 (.frp) 和查询 (.qry)");
        std::error_code ec;
        const fs::path absolute = fs::absolute(fs::path(arg), ec);
        // A relative name is made absolute against the working directory; if that fails, the name
        // is kept as given and only normalised.
        out.File = (ec ? fs::path(arg) : absolute).lexically_normal().string();
    }
    return out;
}

std::optional<std::string> ProgramFolderOfQuery(const std::string& queryPath)
{
    const fs::path folder = fs::path(queryPath).parent_path();
    // "/data/p/查询库/a.qry" gives "/data/p"; "查询库/a.qry" has no folder above "查询库" and gives
    // nothing.
    if (folder.filename() != "查询库" || !folder.has_parent_path())
        return std::nullopt;
    return folder.parent_path().string();
}


std::string ResolveProgramFolder(const std::string& executableFolder, const TLaunchArgs& launch, std::ostream& log)
{
    // An empty File has no extension, so FileKindOf gives nothing and the folder rule decides.
    if (FileKindOf(launch.File) == TFileKind::Query)
        if (const std::optional<std::string> own = ProgramFolderOfQuery(launch.File))
            return *own;
    const TFolderChoice choice = ChooseProgramFolder(GatherFolderInputs(executableFolder, launch.Folder));
    PrepareProgramFolder(choice, PackagedDemoFolder(executableFolder), log);
    return choice.Folder;
}

} // namespace vantaro
