#include <QApplication>

#include "app/start.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(QUORVIN_VERSION));
    return quorvin::app::Start(app);
}
