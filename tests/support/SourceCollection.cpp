/*
 * Builds comic source configurations that point at the fixture site and packs them into zip
 * entries through the application's own file encoder. It also lists the ids the store reads back,
 * so an import test can compare what went in with what got installed.
 */
#include "SourceCollection.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "store/KSUserDefaults.h"

#include <algorithm>

namespace fixture {

VZConfigPtr sampleSource(qint64 id, const QString& name, const QString& base)
{
    auto config = std::make_shared<VZConfig>();
    config->vzconfigId = id;
    config->vzconfigName = name;
    auto item = std::make_shared<VZClassItem>();
    item->vzname_Str = QStringLiteral("热门");
    item->vzurl_Str = base + QStringLiteral("/comic/list/@.html");
    item->vzpageNum = 1;
    // The columns are dereferenced, not created, so this relies on a new VZConfig already holding
    // them.
    VZColumn& list = *config->vzclass_Column;
    list.vzurl_Arr = { item };
    list.vzresponHtml_Yes = true;
    list.vzdetailPreUrl = base + QStringLiteral("@");
    // List rules are XPath; the name and link rules are relative to each matched li.
    list.vzparser->vzlist_Str = QStringLiteral("//ul[@class='hot']/li");
    list.vzparser->vzname_Str = QStringLiteral(".//a");
    list.vzparser->vzcomic_Url = QStringLiteral(".//a/@href");
    VZDetailChapterColum& detail = *config->vzdetailChapter_Colum;
    detail.vzresponHtml_Yes = true;
    detail.vzparser->vzlist_Str = QStringLiteral("//ul[@class='chapters']/li");
    detail.vzparser->vzchapter_Name = QStringLiteral("a");
    detail.vzparser->vzchapter_Url = QStringLiteral("a/@href");
    config->vzcontent_Colum->vzparser->vzlist_Str = QStringLiteral("//div[@class='pages']/img");
    config->vzcontent_Colum->vzparser->vzimg_Url = QStringLiteral("@src");
    return config;
}

QList<ZipEntry> collectionEntries(const QString& folder, const QList<VZConfigPtr>& sources)
{
    QList<ZipEntry> entries;
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    if (!prefix.isEmpty())
        entries << ZipEntry { prefix, {} };
    for (const VZConfigPtr& source : sources)
        entries << ZipEntry { prefix + VZSourceFile::fileNameFor(source->vzconfigName),
            VZSourceFile::encode(*source) };
    return entries;
}

QList<VZConfigPtr> sampleSources(int count, qint64 firstId, const QString& base)
{
    QList<VZConfigPtr> sources;
    for (int i = 0; i < count; ++i)
        sources << sampleSource(firstId + i, QStringLiteral("源%1").arg(firstId + i), base);
    return sources;
}

QList<qint64> installedIds()
{
    // Reset before the read, so the ids include files installed since any earlier call.
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
    QList<qint64> ids;
    for (const VZConfigPtr& config : VZCommon::getDownJsonArr())
        ids << config->vzconfigId;
    // Sorted so that tests compare with an ordered list, whatever order the store returns.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace fixture
