/*
 * Checks that the Qt desktop puts plain text, RTF and a binary format on the system clipboard as
 * one entry and reads each back unchanged, and that asking for the platform desktop while none is
 * installed throws.
 */
#include "platform/Desktop.h"
#include "platform/qt/QtDesktop.h"

#include "base/Error.h"
#include "support/QtApp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace vantaro {
namespace {

TEST(Desktop, ClipboardHoldsEveryFormatOnOneEntry)
{
    test::EnsureGuiApp();
    QtDesktop desktop;
    // The explicit length of 13 keeps the embedded zero bytes, where the constructor taking only a
    // C string would stop at the first one.
    const std::string binary("VCLDBIF\x01\x00\x00\x00\x00\x00", 13);
    desktop.SetClipboard({{kMimePlainText, "编号\t姓名\n1\t张三"}, {kMimeRtf, "{\\rtf0\\ansi}"}, {kMimeVCLDBIF, binary}});
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toStdString(), "编号\t姓名\n1\t张三");
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_EQ(desktop.ClipboardData(kMimeVCLDBIF), binary);
    EXPECT_EQ(desktop.ClipboardData(kMimeRtf), "{\\rtf0\\ansi}");
}

TEST(Desktop, NoneInstalledIsAnError)
{
    Desktop* previous = SetPlatformDesktop(nullptr);
    EXPECT_THROW(PlatformDesktop(), Error);
    // The previous desktop goes back so that later tests still find one installed.
    SetPlatformDesktop(previous);
}

} // namespace
} // namespace vantaro
