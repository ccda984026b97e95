/*
 * Picks and prepares the folder the program works in. GatherFolderInputs reads the environment and
 * whether vantaro.ini sits beside the executable. ChooseProgramFolder turns those inputs into an
 * absolute folder and its source by fixed precedence. PrepareProgramFolder then checks the folder
 * can be written, or on first use creates it, copying the demo folder through AtomicFolder when
 * one holds vantaro.ini. Failures become Errors whose message starts with the folder.
 */
#include "app/ProgramFolder.h"

#include "base/AtomicFile.h"
#include "base/Error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <system_error>

#include <unistd.h>

namespace vantaro {

namespace fs = std::filesystem;

namespace {

// Resolves against the current folder, keeping the path as given if that fails, then normalises
// and strips trailing slashes except a lone "/". From /home/u, "data/../work/" gives
// "/home/u/work".
std::string Absolute(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec)
        p = fs::path(path);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    // An unset variable reads as empty, like a set but empty one, so both fall through in
    // ChooseProgramFolder.
    return v ? v : "";
}

bool IsEmptyFolder(const fs::path& p)
{
    std::error_code ec;
    // False for a missing path, a non-folder or any filesystem error.
    return fs::is_directory(p, ec) && fs::is_empty(p, ec) && !ec;
}

[[noreturn]] void Fail(const std::string& folder, const std::string& what, const std::string& why)
{
    throw Error("程序目录 " + folder + " " + what + (why.empty() ? std::string() : "：" + why));
}

// Writes and removes a scratch file: the only sure test of a folder's write permission (root passes
// access(), a read-only mount does not).
void CheckWritable(const std::string& folder)
{
    std::string name = folder + "/.vantaro-write-test.XXXXXX";
    // mkstemp fills in the XXXXXX in place, so the buffer must be writable, and afterwards it
    // holds the real name for unlink.
    const int fd = mkstemp(name.data());
    if (fd < 0)
        Fail(folder, "不能写入", std::strerror(errno));
    close(fd);
    unlink(name.c_str());
}

} // namespace

// The first rule that applies wins, so vantaro.ini beside the executable overrides even an
// explicit --folder. XDG_DATA_HOME counts only when it starts with "/".
TFolderChoice ChooseProgramFolder(const TFolderInputs& in)
{
    if (in.IniBesideExecutable)
        return {Absolute(in.ExecutableFolder), TFolderSource::Portable};
    if (!in.FolderOption.empty())
        return {Absolute(in.FolderOption), TFolderSource::Option};
    if (!in.VantaroFolder.empty())
        return {Absolute(in.VantaroFolder), TFolderSource::Environment};
    if (!in.XdgDataHome.empty() && in.XdgDataHome.front() == '/')
        return {Absolute(in.XdgDataHome + "/vantaro"), TFolderSource::UserData};
    if (in.Home.empty())
        throw Error("找不到程序目录：没有 vantaro.ini 在程序旁边，也没有 --folder、VANTARO_FOLDER、XDG_DATA_HOME 或 HOME");
    return {Absolute(in.Home + "/.local/share/vantaro"), TFolderSource::UserData};
}

TFolderInputs GatherFolderInputs(const std::string& executableFolder, const std::string& folderOption)
{
    TFolderInputs in;
    in.ExecutableFolder = executableFolder;
    std::error_code ec;
    // An error while checking counts as no vantaro.ini, so the program is then treated as
    // installed.
    in.IniBesideExecutable = fs::is_regular_file(fs::path(executableFolder) / "vantaro.ini", ec);
    in.FolderOption = folderOption;
    in.VantaroFolder = Env("VANTARO_FOLDER");
    in.XdgDataHome = Env("XDG_DATA_HOME");
    in.Home = Env("HOME");
    return in;
}

std::string PackagedDemoFolder(const std::string& executableFolder)
{
    std::string bin = executableFolder;
    // Trailing slashes go first because parent_path of "/usr/bin/" is "/usr/bin" itself. So
    // "/usr/bin/" gives "/usr/share/vantaro/demo".
    while (bin.size() > 1 && bin.back() == '/')
        bin.pop_back();
    return (fs::path(bin).parent_path() / "share" / "vantaro" / "demo").lexically_normal().string();
}

void PrepareProgramFolder(const TFolderChoice& choice, const std::string& demoFolder, std::ostream& log)
{
    const std::string& folder = choice.Folder;
    const fs::path target(folder);
    std::error_code ec;
    // A portable folder is used as found; it is never created or filled, only tested for writing.
    if (choice.Source == TFolderSource::Portable) {
        CheckWritable(folder);
        return;
    }
    const bool exists = fs::exists(target, ec);
    if (exists && !fs::is_directory(target, ec))
        Fail(folder, "不是文件夹", "");
    // An existing folder with anything in it is kept untouched.
    if (exists && !IsEmptyFolder(target)) {
        CheckWritable(folder);
        return;
    }

    // Only the parent is made here. The target itself is either created empty below or appears
    // when the copy is committed.
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        Fail(folder, "无法创建", ec.message());
    // A demo folder counts only if it holds vantaro.ini. An empty demoFolder leads to an empty
    // program folder.
    const bool haveDemo = !demoFolder.empty() && fs::is_regular_file(fs::path(demoFolder) / "vantaro.ini", ec);
    if (!haveDemo) {
        fs::create_directories(target, ec);
        if (ec)
            Fail(folder, "无法创建", ec.message());
        CheckWritable(folder);
        log << "新建了空的程序目录 " << folder << "（找不到示范目录 " << demoFolder << "）\n";
        return;
    }

    // The copy is made beside the target and renamed into place whole. Copies of interrupted first
    // starts (no one holds their lock) go first; a stopped one removes its own.
    bool placed = false;
    std::string why;
    try {
        AtomicFolder copy(folder);
        // Copy errors, and exceptions from AtomicFolder, both end up in `why` and then in one
        // Error.
        fs::copy(fs::path(demoFolder), fs::path(copy.TemporaryPath()), fs::copy_options::recursive, ec);
        if (!ec) {
            // The copies are the user's own files, to edit and save.
            for (fs::recursive_directory_iterator it(fs::path(copy.TemporaryPath()), ec), end; !ec && it != end;
                 it.increment(ec))
                fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        }
        // Another first start that finished meanwhile made the folder: it is used as it is.
        if (ec)
            why = ec.message();
        else
            placed = copy.Commit();
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!why.empty())
        Fail(folder, "无法从示范目录 " + demoFolder + " 创建", why);
    // When the commit did not place the copy, the existing folder is only tested for writing, and
    // nothing is logged.
    if (!placed) {
        CheckWritable(folder);
        return;
    }
    CheckWritable(folder);
    log << "首次启动，已从示范目录 " << demoFolder << " 创建程序目录 " << folder << "\n";
}

} // namespace vantaro
