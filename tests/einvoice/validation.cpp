/*
 * Runs the e-invoice validation kit from the shared folder on one XML file and gathers its
 * findings into a Validation. ValidateEInvoice first runs the kit's validate script with the given
 * profile and keeps its printed output as the report. For the facturx profile it then applies two
 * compiled XSLT rule sets through Saxon; each writes an SVRL file that RunRules scans for
 * failed-assert elements. Each assert goes to errors, undecided or the report by its test and flag
 * attributes, and the result passes only when the script exits with 0 and no error was collected.
 */
#include "validation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace quorvin::test {

namespace {

// Resolves a path inside the kit folder, relative to the source directory given by the
// QUORVIN_SOURCE_DIR macro.
QString Kit(const QString& relative) {
    return QDir(QStringLiteral(QUORVIN_SOURCE_DIR "/../shared/einvoice"))
        .absoluteFilePath(relative);
}

struct Run {
    // Stays -1 when the process timed out or did not exit normally, so callers testing for 0 never
    // take those as success.
    int exitCode = -1;
    QString output;
};

Run Start(const QString& program, const QStringList& args) {
    QProcess p;
    // Merging stderr into stdout keeps the tool's error text in the one output read below.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    // Waits up to two minutes; on timeout the output holds the reason in place of the tool's text.
    if (!p.waitForFinished(120000)) {
        r.output = program + QStringLiteral(" did not finish: ") + p.errorString();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

QString SaxonJar() {
    const QStringList jars = QDir(QStringLiteral("/usr/share/java"))
                                 .entryList({QStringLiteral("Saxon-HE*.jar")}, QDir::Files);
    return jars.isEmpty() ? QString() : QStringLiteral("/usr/share/java/") + jars.first();
}

// Runs one compiled rule set and sorts its failed asserts.
void RunRules(const QString& xmlFile, const QString& rules, Validation& v) {
    QTemporaryDir dir;
    const QString svrl = dir.filePath(QStringLiteral("svrl.xml"));
    const Run r = Start(QStringLiteral("java"),
                        {QStringLiteral("-cp"), SaxonJar(),
                         QStringLiteral("net.sf.saxon.Transform"), QStringLiteral("-s:") + xmlFile,
                         QStringLiteral("-xsl:") + Kit(rules), QStringLiteral("-o:") + svrl});
    QFile f(svrl);
    // A missing SVRL file also counts as a failed run, since no assert could be read without it.
    if (r.exitCode != 0 || !f.open(QIODevice::ReadOnly)) {
        v.errors << rules + QStringLiteral(" could not run: ") + r.output;
        return;
    }
    const QString name = QFileInfo(rules).baseName();
    QXmlStreamReader x(&f);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement ||
            x.name() != QLatin1String("failed-assert"))
            continue;
        const QString test = x.attributes().value(QLatin1String("test")).toString();
        const QString id = x.attributes().value(QLatin1String("id")).toString();
        const QString flag = x.attributes().value(QLatin1String("flag")).toString();
        QString text;
        // Collects all character data up to the matching end tag, including text inside nested
        // elements; simplified() then folds its whitespace into single spaces.
        while (!(x.isEndElement() && x.name() == QLatin1String("failed-assert")) && !x.atEnd()) {
            x.readNext();
            if (x.isCharacters()) text += x.text();
        }
        const QString line = QStringLiteral("%1: %2 %3").arg(name, id, text.simplified());
        // Order matters here: a code-list assert goes to undecided even when flagged fatal, and
        // only after that does the flag decide, with a missing flag counted as an error and other
        // flags only appended to the report.
        if (test.contains(QLatin1String("_codedb.xml")))
            v.undecided << line;
        else if (flag.isEmpty() || flag == QLatin1String("fatal") || flag == QLatin1String("error"))
            v.errors << line;
        else
            v.report += QStringLiteral("\n") + flag + QLatin1Char(' ') + line;
    }
}

}  // namespace

Validation ValidateEInvoice(const QString& xmlFile, const QString& profile) {
    Validation v;
    const Run script =
        Start(Kit(QStringLiteral("validate")), {QStringLiteral("--profile"), profile, xmlFile});
    v.report = script.output;
    // Only the facturx profile gets the direct rule runs; every other profile relies on the script
    // alone.
    if (profile == QLatin1String("facturx")) {
        RunRules(xmlFile, QStringLiteral("rules/FACTUR-X_EN16931.xslt"), v);
        RunRules(xmlFile, QStringLiteral("rules/EN16931-CII-validation.xslt"), v);
    }
    for (const QString& e : v.errors) v.report += QStringLiteral("\n") + e;
    // Both conditions are needed: the exit code covers what the script checked, and the collected
    // errors cover the rule runs done here.
    v.passed = script.exitCode == 0 && v.errors.isEmpty();
    return v;
}

}  // namespace quorvin::test
