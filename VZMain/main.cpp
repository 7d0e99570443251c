#include "app/KSDispatch.h"
#include "app/KSMemoryPolicy.h"
#include "app/KSSingleInstance.h"
#include "shell/AppDelegate.h"
#include "shell/VZAppServices.h"
#include "shell/VZOpenFileImport.h"
#include "store/KSFolders.h"
#include "ui/KSDevice.h"
#include "ui/KSWindow.h"
#include "web/KSWebEngineSandbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

// Options that take a value; every other argument that is not an option is a handed file.
const QStringList kValueOptions = { QStringLiteral("--device"), QStringLiteral("--screenshot") };

QStringList handedFiles(const QStringList& arguments)
{
    QStringList files;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (kValueOptions.contains(argument)) {
            ++i;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        // Desktop launchers may hand a file as a "file:" address instead of a path.
        const QUrl url(argument);
        if (url.isLocalFile()) {
            files << QFileInfo(url.toLocalFile()).absoluteFilePath();
            continue;
        }
        files << QFileInfo(argument).absoluteFilePath();
    }
    return files;
}

// "--screenshot <path>": saves a picture of the window shortly after launch and quits.
void scheduleScreenshot(const QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--screenshot"));
    if (at < 0 || at + 1 >= arguments.size())
        return;
    const QString path = arguments.at(at + 1);
    QTimer::singleShot(800, qApp, [path] {
        KSWindow* window = KSWindow::keyWindow();
        const bool saved = window && window->grab().save(path);
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

void openHandedFiles(AppDelegate& delegate, const QStringList& files)
{
    for (const QString& file : files)
        delegate.application_openURL_options(QUrl::fromLocalFile(file));
}

}

int main(int argc, char* argv[])
{
    KSMemoryPolicy::apply();
    KSWebEngineSandboxForUser();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrelle"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    const QStringList arguments = app.arguments();
    const QStringList files = handedFiles(arguments);

    // One instance per home folder: a later launch hands its files over and ends.
    KSSingleInstance instance(KSSingleInstance::keyForHome(KSFolders::homePath()));
    if (instance.sendToRunning(files))
        return 0;
    instance.listen();

    // Made before anything asks for a shared service; stopped from the event loop on quit and
    // destroyed, in order, before the application object.
    VZAppServices services;

    KSDevice::configureFromArguments(arguments);
    // The device's screen is drawn scaled to fit the desktop and follows the window's size.
    KSWindow::setShownInFrame(true);
    // Before anything reads the sources or starts an import.
    VZOpenFileImport::recoverInterruptedImports(KSFolders::documentsPath(), KSFolders::cachesPath());

    AppDelegate delegate;
    delegate.connectPlatform();
    delegate.application_didFinishLaunchingWithOptions({});
    // Handed files arrive once the launch is through, as the platform delivers them.
    KSDispatch::mainAsync([&delegate, files] { openHandedFiles(delegate, files); });
    QObject::connect(
        &instance, &KSSingleInstance::messagesReceived, &delegate, [&delegate](const QStringList& more) {
            if (KSWindow* window = KSWindow::keyWindow())
                window->makeKeyAndVisible();
            openHandedFiles(delegate, more);
        });
    scheduleScreenshot(arguments);

    const int status = app.exec();
    delete KSWindow::keyWindow();
    return status;
}
