// The report template reader: a template file of any content gives a template or a TemplateError.
#include <QGuiApplication>
#include <cstdint>

#include "reportengine/report_template.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const auto t = quorvin::report::ParseTemplate(text, QStringLiteral("fuzz.lst"));
        (void)t.Names();
        (void)t.SumNames();
    } catch (const quorvin::report::TemplateError&) {
    } catch (const quorvin::report::ExpressionError&) {
    }
    return 0;
}
