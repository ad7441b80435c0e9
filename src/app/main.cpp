#include <QApplication>

#include "app/start.h"

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the portal's embedded browser
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(QUORVIN_VERSION));
    return quorvin::app::Start(app);
}
