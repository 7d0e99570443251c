#include "VZJumpManager.h"
#include "ui/KSDevice.h"
#include "ui/KSWindow.h"

#include <QApplication>
#include <QTimer>

namespace {

// "--screenshot <path>": saves a picture of the window shortly after launch and quits.
void scheduleScreenshot(KSWindow* window, const QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--screenshot"));
    if (at < 0 || at + 1 >= arguments.size())
        return;
    const QString path = arguments.at(at + 1);
    QTimer::singleShot(800, window, [window, path] {
        const bool saved = window->grab().save(path);
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

// Launch: the device, the window and the tab shell.
void didFinishLaunching(QApplication& app)
{
    KSDevice::configureFromArguments(app.arguments());
    auto* window = new KSWindow;
    window->makeKeyWindow();
    VZJumpManager::VZ_Class_jumpWindow();
    window->show();
    scheduleScreenshot(window, app.arguments());
}

}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrelle"));
    didFinishLaunching(app);
    const int status = app.exec();
    delete KSWindow::keyWindow();
    return status;
}
