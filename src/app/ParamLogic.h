// The rules of the parameter panel that need no widgets: default values with their date macros, the
// initial value of a control, the date editor's value text, and where the controls stand.
#pragma once

#include "app/QueryReader.h"

#include <array>
#include <ctime>
#include <string>

namespace vantaro {

struct TCalendarDate {
    int Year = 2000;
    int Month = 1;
    int Day = 1;
};

// The calendar day the parameters' date defaults ("[TODAY]", "[YESTERDAY]", ...) count from: the
// local date of the clock reading `now`, or the valid yyyy-mm-dd date the environment variable
// VANTARO_TODAY gives.
TCalendarDate CurrentDate(std::time_t now = std::time(nullptr));

// "[TODAY] 00:00:00" -> "2003-10-12 00:00:00" on 2003-10-12. `def` is already upper case.
std::string ExpandDefault(const std::string& def, const TCalendarDate& today);

// The value a used slot's control opens with: the remembered start or end value for the "B" and
// "E" flags when there is one, otherwise the expanded default.
std::string InitialValue(const TQryPack& slot, const std::string& rememberedStart,
                         const std::string& rememberedEnd, const TCalendarDate& today);

// What a date editor holding `editorText` gives back: the text of a valid date-time other than
// 2000-01-01 00:00:00, otherwise empty. A date without its time counts as midnight and reads back
// as the date alone, so an unfilled time never reaches the SQL.
std::string DateEditorValue(const std::string& editorText);

// What a date editor's text stands for: no date (blank, separators only, or 2000-01-01 00:00:00),
// a date, or something typed that is not a date.
enum class TDateEntry { Empty, Date, NotADate };
// Sets `value` to DateEditorValue's text for a date, and to the text as typed (an unfilled time
// dropped) for NotADate.
TDateEntry ReadDateEntry(const std::string& editorText, std::string& value);
// The refusal of a date parameter, named by its label, whose text is not a date.
std::string NotADateMessage(const std::string& label, const std::string& typed);

// What the editor of a slot's style gives back after it was set to `text`: dates as DateEditorValue,
// texts and numbers trimmed, list entries by their display text (letter case ignored; empty when not
// in the list), a check box "1" for "1" and "0" for anything else. Lets a run without controls start
// from exactly the values the panel would show.
std::string EditorValue(const TQryPack& slot, const std::string& text);

// Top of each slot's control on the panel, -1 for slots not used: used slots in index order, 30 apart.
std::array<int, kSlotCount> LayoutTops(const TSlots& slots);

// Height of the strip above the result tabs for `parameterCount` placeholders.
inline int ParamPanelHeight(int parameterCount) { return 30 * parameterCount + 28; }

} // namespace vantaro
