#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include "app/qt_ui.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "store/company.h"
#include "store/upgrade.h"

using namespace quorvin;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvin Rechnungsprogramm"));

    const ProgramFolder folder = ProgramFolder::Resolve();
    folder.SeedFromShipped();
    const Settings settings(folder.ConfigIni());
    app::QtUi ui;

    const QString companyFile =
        folder.CompanyFile(settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual")));
    std::unique_ptr<store::Database> db;
    try {
        db = store::OpenCompany(folder, settings, ui, nullptr);
    } catch (const store::DbError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Quorvin Rechnungsprogramm"),
                              QStringLiteral("Die Firmendatei %1 kann nicht geöffnet werden.\n\n%2")
                                  .arg(QDir::toNativeSeparators(companyFile), e.Message()));
        return 2;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvin Rechnungsprogramm"));
    auto* form = new QFormLayout(&window);
    form->addRow(QStringLiteral("Programmordner:"), new QLabel(QDir::toNativeSeparators(folder.Root())));
    form->addRow(QStringLiteral("Firmendatei:"), new QLabel(QDir::toNativeSeparators(companyFile)));
    form->addRow(QStringLiteral("Datenbankstand:"),
                 new QLabel(QString::number(store::CurrentStand(*db))));
    window.resize(640, 160);
    window.show();
    return app.exec();
}
