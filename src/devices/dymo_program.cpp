/*
 * Imitates a label program driven by text commands. Execute handles "Open(file)",
 * "SetObjectText(name,text)", "Copies(n)", "Print", "Hide", "Show, Restore" and "Exit". The chosen
 * file, object texts and copy count are kept between commands. Open must come before Print, and
 * Print hands the job to PrintLabels on queue_. Request("status") then polls that job until it is
 * done or has failed. Request("LASTERROR") returns the message left by the last failing command.
 */
#include "devices/dymo_program.h"

#include <QFileInfo>

#include "devices/label_printing.h"
#include "reportengine/report_template.h"

namespace quorvin::devices {

const std::vector<DymoLabelType>& DymoLabelTypes() {
    // Built once on first use. Each entry pairs a shown name with its label file path.
    static const std::vector<DymoLabelType> types = {
        {QStringLiteral("Adressetikett groß (99012) 89mm x 36mm"),
         QStringLiteral("data/Quorvin-99012.lwl")},
        {QStringLiteral("Adressetikett (99010) 89mm x 28mm"),
         QStringLiteral("data/Quorvin-99010.lwl")},
        {QStringLiteral("Vielzwecketikett (11355) 19mm x 51mm"),
         QStringLiteral("data/Quorvin-11355.lwl")},
    };
    return types;
}

// Stores the message and returns false, so each branch of Execute can end with return Fail(...).
bool DymoLabelProgram::Fail(const QString& why) {
    lastError_ = why;
    return false;
}

bool DymoLabelProgram::Execute(const QString& command) {
    lastError_.clear();
    // Gives the text between "name(" and the final ")". For "Copies(3)", with a size of 9 and a
    // name of 6 characters, this gives mid(7, 1), which is "3".
    const auto argument = [&](const QString& name) -> std::optional<QString> {
        if (!command.startsWith(name + QLatin1Char('(')) || !command.endsWith(QLatin1Char(')')))
            return std::nullopt;
        return command.mid(name.size() + 1, command.size() - name.size() - 2);
    };
    if (const auto file = argument(QStringLiteral("Open"))) {
        if (!QFileInfo::exists(*file))
            return Fail(QStringLiteral("Die Etikettendatei „%1“ fehlt.").arg(*file));
        try {
            // Loaded only to check the file. file_ changes only when loading succeeds, and the
            // texts of the previous label are cleared. The copy count is kept until Exit.
            report::LoadTemplate(*file);
        } catch (const report::TemplateError& e) {
            return Fail(QStringLiteral("Die Etikettendatei ist fehlerhaft: %1")
                            .arg(QString::fromUtf8(e.what())));
        }
        file_ = *file;
        objects_.clear();
        return true;
    }
    if (const auto args = argument(QStringLiteral("SetObjectText"))) {
        // Split at the first comma, so the text may itself contain commas: "TEXT,a,b" sets TEXT to
        // "a,b".
        const qsizetype comma = args->indexOf(QLatin1Char(','));
        if (comma < 0) return Fail(QStringLiteral("Ungültiger Befehl: %1").arg(command));
        const QString name = args->left(comma);
        if (name != QLatin1String("Barcode") && name != QLatin1String("TEXT"))
            return Fail(QStringLiteral("Das Etikett hat kein Objekt „%1“.").arg(name));
        objects_.insert(name, args->mid(comma + 1));
        return true;
    }
    if (const auto n = argument(QStringLiteral("Copies"))) {
        bool ok = false;
        const int copies = n->toInt(&ok);
        // Only 1 to 50 copies are accepted. An invalid number leaves the earlier count in place.
        if (!ok || copies < 1 || copies > 50)
            return Fail(QStringLiteral("Ungültige Anzahl der Etiketten: %1").arg(*n));
        copies_ = copies;
        return true;
    }
    if (command == QLatin1String("Print")) {
        if (file_.isEmpty()) return Fail(QStringLiteral("Es ist keine Etikettendatei geöffnet."));
        // Both fields start out empty, so a label prints even when one of its texts was never set.
        QHash<QString, QString> fields{{QStringLiteral("Barcode"), QString()},
                                       {QStringLiteral("TEXT"), QString()}};
        for (auto it = objects_.cbegin(); it != objects_.cend(); ++it)
            fields[it.key()] = it.value();
        if (const auto problem = BarcodeProblem(fields.value(QStringLiteral("Barcode"))))
            return Fail(*problem);
        QString why;
        const int job =
            PrintLabels(queue_, queueName_, file_, {}, fields, copies_,
                        QStringLiteral("Etikett %1").arg(fields.value("Barcode")), &why);
        // PrintLabels returns 0 on failure and puts the reason in why. Any other number is the
        // queue job that status polling follows.
        if (job == 0) return Fail(why);
        job_ = job;
        jobOpen_ = true;
        return true;
    }
    // There is no separate label program window here to hide or show.
    if (command == QLatin1String("Hide") || command == QLatin1String("Show, Restore")) return true;
    if (command == QLatin1String("Exit")) {
        file_.clear();
        objects_.clear();
        copies_ = 1;
        return true;
    }
    return Fail(QStringLiteral("Unbekannter Befehl: %1").arg(command));
}

QString DymoLabelProgram::Request(const QString& item) {
    if (item.compare(QLatin1String("LASTERROR"), Qt::CaseInsensitive) == 0) return lastError_;
    // Items other than LASTERROR and status, whatever their case, give the empty text.
    if (item.compare(QLatin1String("status"), Qt::CaseInsensitive) != 0) return {};
    if (!jobOpen_) return QStringLiteral("READY");
    const LabelJobStatus status = queue_.Status(queueName_, job_);
    switch (status.state) {
        case LabelJobState::Waiting:
        case LabelJobState::Printing:
            return QStringLiteral("BUSY ") + status.text;
        case LabelJobState::Done:
            jobOpen_ = false;
            return QStringLiteral("READY");
        case LabelJobState::Failed:
            // A failed job closes the same way as a finished one and answers READY. The failure
            // shows only in LASTERROR.
            jobOpen_ = false;
            lastError_ = status.text;
            return QStringLiteral("READY");
    }
    return QStringLiteral("READY");
}

}  // namespace quorvin::devices
