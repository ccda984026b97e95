/*
 * Remembers the result's column types and sizes at open and compares them once reading ends. It
 * also phrases the row count for the status bar. Began must run after each open.
 */
#include "app/ResultLoad.h"

#include "db/Query.h"

namespace vantaro {

void TResultLoad::Began() { firstShapes_ = FitFieldsOf(query_); }

bool TResultLoad::ColumnsChanged() const
{
    const std::vector<TFitField> now = FitFieldsOf(query_);
    if (now.size() != firstShapes_.size())
        return false; // another result, fitted at its own open
    // Any one differing type or size, say a text column grown from 10 to 40, calls for a refit.
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i].DataType != firstShapes_[i].DataType || now[i].Size != firstShapes_[i].Size)
            return true;
    return false;
}

std::string TResultLoad::StatusText() const
{
    if (!query_.Active())
        return {};
    const std::string rows = std::to_string(query_.LoadedCount());
    if (query_.Loading())
        return "正在读取数据，已读 " + rows + " 行（按 Esc 停止）";
    if (query_.LoadStopped())
        return "已停止读取：只显示已读的 " + rows + " 行，不是全部结果";
    return "共 " + rows + " 行";
}

} // namespace vantaro
