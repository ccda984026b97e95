// Which folder the program works in (its configuration, query library, dictionary and database).
// A portable copy keeps them beside the executable, marked by "vantaro.ini" there; an installed
// program takes the folder the command line or the environment names, else one per user under the
// XDG data folder, made on the first start from the demo folder the package installs.
#pragma once

#include <iosfwd>
#include <string>

namespace vantaro {

enum class TFolderSource { Portable, Option, Environment, UserData };

// What the rule looks at; gathered by GatherFolderInputs, filled by hand in tests.
struct TFolderInputs {
    std::string ExecutableFolder;
    bool IniBesideExecutable = false;
    std::string FolderOption;  // --folder DIR, empty when not given
    std::string VantaroFolder; // $VANTARO_FOLDER
    std::string XdgDataHome;   // $XDG_DATA_HOME
    std::string Home;          // $HOME
};

struct TFolderChoice {
    std::string Folder; // absolute
    TFolderSource Source = TFolderSource::Portable;
};

// The rule itself: the executable's folder when it holds vantaro.ini, else --folder, else
// $VANTARO_FOLDER, else $XDG_DATA_HOME/vantaro, else ~/.local/share/vantaro. Relative names count from
// the current folder; a relative XDG_DATA_HOME is ignored, as the XDG rules say. An Error when no
// folder can be named at all (no HOME).
TFolderChoice ChooseProgramFolder(const TFolderInputs& in);

// The inputs of this process: the executable's folder and the environment.
TFolderInputs GatherFolderInputs(const std::string& executableFolder, const std::string& folderOption);

// The demo folder an installed program ships: <prefix>/share/vantaro/demo beside <prefix>/bin.
std::string PackagedDemoFolder(const std::string& executableFolder);

// Makes the chosen folder ready. A folder that does not exist yet, or is empty, is filled with a copy
// of `demoFolder` (copied beside it first and then renamed into place, so an interrupted first start
// leaves no half folder), and `log` says so; without a demo folder it is made empty and `log` says that.
// An Error naming the folder when it cannot be made or written.
void PrepareProgramFolder(const TFolderChoice& choice, const std::string& demoFolder, std::ostream& log);

} // namespace vantaro
