// One parameter slot of the current query, and the input styles a parameter can have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantaro {

class TcustomParam;

// Order matters: the values are the style numbers stored and compared elsewhere.
enum class TEditStyle : std::uint8_t {
    esDate,
    esString,
    esNumber,
    esCombobox,
    esStringList,
    esCheckBox,
    esError,
};

// The report variable that a flagged parameter feeds.
struct TReportInfo {
    std::string VarName;
    std::string VarValue;
};

struct TQryPack {
    std::string Fragment;
    std::string Name;
    std::int32_t Index = 0;
    std::string Key;
    TEditStyle Style = TEditStyle::esDate;
    std::string Tip;
    std::string Default;
    std::string Flag;
    std::string Value;
    TcustomParam* Control = nullptr; // owned by the main window
    std::vector<std::string> DisplayList;
    std::vector<std::string> CodeList;
    TReportInfo Report;
    bool Used = false;
};

inline constexpr int kSlotCount = 8;

} // namespace vantaro
