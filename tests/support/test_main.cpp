#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test program runs offscreen, with its own program folder, its own key folder and its own
// temporary folder (exports are named by invoice number and minute, so parallel test programs
// must not share one).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
