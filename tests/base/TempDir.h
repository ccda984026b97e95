// A fresh directory per test, removed afterwards.
#pragma once

#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace vantaro::test {

// Fixture base class: each test gets its own TempFolder, and the helpers read and write files by
// name inside it.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is made fresh before each test, and dir_ keeps its path as a string so PathOf
        // can join names with '/'.
        folder_ = std::make_unique<TempFolder>("vantaro-base");
        dir_ = folder_->Path().string();
    }
    void TearDown() override { folder_.reset(); }

    std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
    // Binary mode keeps line endings as given. The temporary stream is destroyed at the end of the
    // statement, so the file is closed before Put returns.
    void Put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const
    {
        // A missing file gives an empty string, because no characters can be copied from the
        // unopened buffer.
        std::ifstream in(PathOf(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts only direct entries, files and folders alike; directory_iterator does not recurse.
    size_t EntryCount() const
    {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_))
            ++n;
        return n;
    }

    std::unique_ptr<TempFolder> folder_;
    std::string dir_;
};

} // namespace vantaro::test
