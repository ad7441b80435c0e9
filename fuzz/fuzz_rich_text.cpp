// The converter of long texts (RTF of the Windows version, our HTML, plain text) to plain text.
#include <QGuiApplication>
#include <cstdint>

#include "common/rich_text.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);  // the HTML reader lays text out with fonts
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Texts arrive as UTF-8 from our files and as Windows-1252 from the old version's.
    (void)quorvin::RtfToPlainText(QString::fromUtf8(bytes));
    (void)quorvin::RtfToPlainText(QString::fromLatin1(bytes));
    return 0;
}
