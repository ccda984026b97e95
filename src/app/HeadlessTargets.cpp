// The files a command is to write, checked before anything runs: each can be written, and no two of
// them are one file however they are spelled.
#include "app/HeadlessReport.h"

#include "base/Error.h"
#include "base/FileCommit.h"

#include <filesystem>
#include <unistd.h>

namespace vantaro {

namespace fs = std::filesystem;

namespace {

// The file a target names: its folder's real path and its name, a link followed; whether or not the
// file exists yet. As given when the folder cannot be resolved (the check has said so by then).
fs::path ResolvedTarget(const std::string& file)
{
    std::error_code ec;
    fs::path path = fs::absolute(file, ec);
    if (ec)
        return fs::path(file);
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        const fs::path followed = fs::weakly_canonical(path, ec);
        if (!ec)
            path = followed;
    }
    const fs::path folder = fs::canonical(path.parent_path(), ec);
    return ec ? path.lexically_normal() : folder / path.filename();
}

} // namespace

void CheckHeadlessTarget(const std::string& file, const char* option)
{
    const fs::path path(file);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw Error(std::string(option) + " 的目录不存在：“" + folder.string() + "”");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw Error(std::string(option) + " 的目录不能写入：“" + folder.string() + "”");
    // Files a killed run left half replaced are made whole (all old or all new) before anything looks
    // at them.
    SettleInterruptedCommits(folder.string());
    if (fs::is_directory(path, ec))
        throw Error(std::string(option) + " 给出的是目录而不是文件：“" + file + "”");
    // What is there is replaced by a regular file: a pipe, a device or the file a broken link meant
    // would silently become one.
    if (fs::is_symlink(fs::symlink_status(path, ec)) && !fs::exists(fs::status(path, ec)))
        throw Error(std::string(option) + " 给出的是指向不存在的文件的符号链接：“" + file + "”");
    if (fs::exists(fs::status(path, ec)) && !fs::is_regular_file(fs::status(path, ec)))
        throw Error(std::string(option) + " 给出的不是普通文件（管道、设备或套接字）：“" + file + "”");
    if (fs::exists(path, ec) && ::access(file.c_str(), W_OK) != 0)
        throw Error(std::string(option) + " 的文件不能写入：“" + file + "”");
}

bool SameTarget(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return a == b || ResolvedTarget(a) == ResolvedTarget(b) || fs::equivalent(a, b, ec);
}

std::vector<THeadlessTarget> HeadlessTargets(const THeadlessRequest& request)
{
    std::vector<THeadlessTarget> out;
    auto add = [&out](const char* option, const std::string& file) {
        if (!file.empty())
            out.push_back({option, file});
    };
    switch (request.Command) {
    case THeadlessCommand::Report:
        add("--pdf", request.PdfFile);
        add("--frp", request.FrpFile);
        add("--xlsx", request.XlsxFile);
        add("--csv", request.CsvFile);
        add("--html", request.HtmlFile);
        add("--txt", request.TxtFile);
        break;
    case THeadlessCommand::Export:
        add("--export", request.ExportFile);
        break;
    case THeadlessCommand::GridPrint:
        add("--pdf", request.PdfFile);
        break;
    }
    return out;
}

void CheckHeadlessTargets(const std::vector<THeadlessTarget>& targets)
{
    for (const THeadlessTarget& t : targets)
        CheckHeadlessTarget(t.File, t.Option);
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (SameTarget(targets[j].File, targets[i].File))
                throw Error(std::string(targets[j].Option) + " 和 " + targets[i].Option + " 不能是同一个文件：“" +
                            targets[j].File + "”和“" + targets[i].File + "”");
}

} // namespace vantaro
