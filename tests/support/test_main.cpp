#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test program runs offscreen, with its own program folder, its own key folder and its own
// temporary folder (exports are named by invoice number and minute, so parallel test programs
// must not share one).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // CTest names the test server and the engine as arguments; the tests and the programs they
    // start read them from the environment.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--quorvin-pg-server="))
            qputenv("QUORVIN_PG_TEST_SERVER", arg.mid(int(qstrlen("--quorvin-pg-server="))));
        if (arg == "--quorvin-engine=postgres") qputenv("QUORVIN_TEST_ENGINE", "postgres");
    }
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());
    QTemporaryDir home;
    QTemporaryDir config;
    qputenv("QUORVIN_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
