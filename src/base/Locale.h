// The program's fixed locale: separators and date/time layouts that every formatter and parser reads.
// Each thread has its own copy, so display formatting may swap the decimal separator for the length
// of one call (LocaleDecimalGuard) without a report formatting on another thread seeing it.
#pragma once

#include <array>
#include <string>

namespace vantaro {

struct FormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '-';
    char TimeSeparator = ':';
    // Picture strings: y/m/d/h/n/s letters, "/" stands for DateSeparator, ":" for TimeSeparator.
    std::string ShortDateFormat = "yyyy-mm-dd";
    std::string LongDateFormat = "yyyy'年'm'月'd'日'";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "上午";
    std::string TimePMString = "下午";
    std::string CurrencyString = "￥";
    int CurrencyDecimals = 2;
    std::array<std::string, 12> ShortMonthNames{"1月", "2月", "3月", "4月", "5月", "6月",
                                                "7月", "8月", "9月", "10月", "11月", "12月"};
    std::array<std::string, 12> LongMonthNames{"一月", "二月", "三月", "四月", "五月", "六月",
                                               "七月", "八月", "九月", "十月", "十一月", "十二月"};
    // Sunday first.
    std::array<std::string, 7> ShortDayNames{"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    std::array<std::string, 7> LongDayNames{"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
};

// The calling thread's settings.
FormatSettings& Locale();

// Restores the decimal separator on scope exit.
class LocaleDecimalGuard {
public:
    LocaleDecimalGuard() : saved_(Locale().DecimalSeparator) {}
    explicit LocaleDecimalGuard(char separator) : LocaleDecimalGuard() { Locale().DecimalSeparator = separator; }
    ~LocaleDecimalGuard() { Locale().DecimalSeparator = saved_; }
    LocaleDecimalGuard(const LocaleDecimalGuard&) = delete;
    LocaleDecimalGuard& operator=(const LocaleDecimalGuard&) = delete;

private:
    char saved_;
};

} // namespace vantaro
