#include "WalkSource.h"

#include "AppDriver.h"
#include "data/VZSourceFile.h"

#include <QDir>
#include <QFile>

namespace walk {

fixture::Response htmlPage(const QString& body)
{
    fixture::Response r;
    r.body
        = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>%1</body></html>")
              .arg(body)
              .toUtf8();
    return r;
}

bool handOver(AppDriver& app, const VZConfig& source, const QString& folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("walk-%1.json").arg(source.vzconfigId));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(VZSourceFile::encode(source));
    out.close();
    app.openWith(file);
    return app.waitOverlay(QStringLiteral("文件导入成功"));
}

bool chooseSource(AppDriver& app, const QString& name)
{
    if (!app.tapTab(QStringLiteral("分类")))
        return false;
    // A file handed over does not count as an import from source management: the reminder may
    // come, and a person closes it.
    if (QWidget* cancel = app.findText(QStringLiteral("取消"), 2000))
        app.tap(cancel);
    return app.tapNamed(QStringLiteral("navLeftBtn")) && app.tapText(name);
}

}
