/*
 * Builds the shared OK/Cancel row as a child of the dialog, so it is deleted with the dialog.
 */
#include "platform/qt/QtDialogs.h"

#include <QPushButton>

namespace vantaro {

QDialogButtonBox* OkCancelButtons(QDialog* dialog, OkCancelNames names, std::function<void()> onOk)
{
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QString::fromLatin1(names.ok));
    box->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole)->setObjectName(QString::fromLatin1(names.cancel));
    // With onOk given, OK does not close the dialog by itself: the callback must call accept. The
    // dialog is the connection's context, so the callback stops running once the dialog is gone.
    if (onOk)
        QObject::connect(box, &QDialogButtonBox::accepted, dialog, std::move(onOk));
    else
        QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace vantaro
