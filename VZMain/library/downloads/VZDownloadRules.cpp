#include "library/downloads/VZDownloadRules.h"

#include "data/VZDataBase.h"

#include <QSet>

namespace {

bool usableAddress(const QString& url)
{
    return !url.isEmpty() && url != QLatin1String("null") && url != QLatin1String("(null)");
}

} // namespace

QList<VZListModelPtr> VZDownloadRules::titlesWithDownloads(
    const QStringList& comicUrls, const TitleLookup& lookup)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& url : comicUrls) {
        if (!seen.contains(url)) {
            seen.insert(url);
            distinct << url;
        }
    }
    QList<VZListModelPtr> result;
    for (auto it = distinct.crbegin(); it != distinct.crend(); ++it) {
        if (!usableAddress(*it))
            continue;
        VZListModelPtr title = lookup ? lookup(*it) : nullptr;
        if (title && usableAddress(title->vzcomic_Detail_Url))
            result << title;
    }
    return result;
}

qint64 VZDownloadRules::lookIndex(const QList<VZChapterModelPtr>& chapters, const QString& selectName)
{
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        if (chapters.at(i) && chapters.at(i)->vzchapter_Name == selectName)
            return i;
    }
    return 0;
}

VZListModelPtr VZDownloadRules::titleRow(const QString& detailUrl)
{
    VZListModel key;
    key.vzcomic_Detail_Url = detailUrl;
    return VZDataBase::VZ_Class_GetComicSQOneModel(key);
}
