/*
 * Implements the engine's TfrProgress callbacks as a window without its own event loop. Start
 * shows and centres it, SetLine and SetSecondLine update the two labels, and the long-running work
 * calls ProcessMessages now and then. That call pumps the event queue so repaints and the cancel
 * click get through, and its result tells the caller whether to stop. Finish hides the window, and
 * the next Start clears the cancel flag.
 */
#include "report/engine/ui/TfrProgressForm.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vantaro {

TfrProgressForm::TfrProgressForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frProgressForm"));
    auto* layout = new QVBoxLayout(this);
    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label2_ = new QLabel(this);
    label2_->setObjectName(QStringLiteral("Label2"));
    for (QLabel* l : {label1_, label2_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(260);
        layout->addWidget(l);
    }
    cancel_ = new QPushButton(QString::fromUtf8("取消"), this);
    cancel_->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    // The click only sets the flag; stopping is up to whoever reads ProcessMessages or Cancelled.
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    // The work runs on this thread and pumps events itself, so the window is shown without a modal loop
    // of its own but still keeps the other windows from taking input.
    setWindowModality(Qt::ApplicationModal);
}

void TfrProgressForm::Start(const std::string& caption) {
    cancelled_ = false;
    setWindowTitle(QString::fromStdString(caption));
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // Pumps events once so the window is painted before the caller's work takes over the thread.
    QCoreApplication::processEvents();
}

void TfrProgressForm::SetLine(const std::string& text) { label1_->setText(QString::fromStdString(text)); }

void TfrProgressForm::SetSecondLine(const std::string& text) { label2_->setText(QString::fromStdString(text)); }

bool TfrProgressForm::ProcessMessages() {
    QCoreApplication::processEvents();
    return cancelled_;
}

void TfrProgressForm::Finish() { hide(); }

} // namespace vantaro
