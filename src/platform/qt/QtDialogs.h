// The button row every dialog of the program ends with: "确定" and "取消", Enter on OK, Esc on Cancel.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

#include <functional>

namespace vantaro {

// The buttons' object names, by which tests and scripts find them.
struct OkCancelNames {
    const char* ok = "OkBtn";
    const char* cancel = "CancelBtn";
};

// "确定" accepts the dialog (or, when `onOk` is given, runs it instead: a dialog that checks its
// fields first and accepts itself when they are right); "取消" rejects it. The caller places the box.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, OkCancelNames names = {}, std::function<void()> onOk = {});

} // namespace vantaro
