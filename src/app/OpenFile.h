// The files the program opens from the command line or a double click in the file manager: a
// report template (".frf") opens in the designer, a prepared report (".frp") in the preview, a query
// (".qry") in the main window with it chosen. Also the options that choose the program folder.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vantaro {

enum class TFileKind { Template, Prepared, Query };

// By the name's extension, in any letter case; nothing for other names.
std::optional<TFileKind> FileKindOf(const std::string& path);

struct TLaunchArgs {
    std::string Folder;             // --folder DIR
    std::string File;               // the one file to open, made absolute
    std::vector<std::string> Rest;  // everything else, for the commands without a window
};

// Takes --folder DIR (or --folder=DIR) and one file name (an argument not starting with "-" that
// is no option's value) out of the arguments. An Error when --folder has no value, when more than one
// file is named, or when the file is of no kind the program opens.
TLaunchArgs SplitLaunchArgs(const std::vector<std::string>& args);

// The program folder a query file belongs to: the folder above its "查询库" folder; nothing for a
// query kept anywhere else.
std::optional<std::string> ProgramFolderOfQuery(const std::string& queryPath);

// The program folder of this start, ready to use: a query file's own program folder when it lies in
// one's "查询库", else the folder the program-folder rule names (made from the demo folder on the
// first start, which `log` is told). An Error naming the folder when it cannot be made or written.
std::string ResolveProgramFolder(const std::string& executableFolder, const TLaunchArgs& launch, std::ostream& log);

} // namespace vantaro
