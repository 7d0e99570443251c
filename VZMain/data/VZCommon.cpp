// The store of sources of VZCommon.
#include "data/VZCommon.h"

#include "app/KSDispatch.h"
#include "app/KSNotificationCenter.h"
#include "app/KSShared.h"
#include "data/VZDefaults.h"
#include "data/VZFoundationLog.h"
#include "data/VZSafePath.h"
#include "data/VZSourceCollection.h"
#include "data/VZSourceFile.h"
#include "records/VZConfig.h"
#include "records/VZHomeList.h"
#include "records/VZRecordJson.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

namespace {

constexpr qint64 kReadingFolders = 2;

// The integer value of a text as the settings hold ids: leading blanks, a sign and digits;
// anything else counts as 0.
qint64 leadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    qsizetype end = i;
    if (end < text.size() && (text.at(end) == QLatin1Char('-') || text.at(end) == QLatin1Char('+')))
        ++end;
    while (end < text.size() && text.at(end) >= QLatin1Char('0') && text.at(end) <= QLatin1Char('9'))
        ++end;
    return text.mid(i, end - i).toLongLong();
}

QSet<qint64> hiddenConfigIds()
{
    QSet<qint64> ids;
    const QString text = KSUserDefaults::standard().stringForKey(VZDefault_SaveRemoveConfigIdArr);
    if (text.isEmpty())
        return ids;
    for (const QString& part : text.split(QLatin1Char(',')))
        ids.insert(leadingInteger(part));
    return ids;
}

VZConfigPtr firstWithId(const QList<VZConfigPtr>& configs, qint64 configId)
{
    for (const VZConfigPtr& config : configs) {
        if (config->vzconfigId == configId)
            return config;
    }
    return nullptr;
}

// The built-in set's object; empty when it cannot be deciphered.
QJsonObject builtInSet(const QString& dataStr)
{
    return VZSourceFile::decodeObject(dataStr.toUtf8()).value_or(QJsonObject());
}

// The source listed already that config is a copy of, or null.
VZConfigPtr sameSource(const QMultiHash<qint64, VZConfigPtr>& byId, const VZConfig& config)
{
    for (auto it = byId.constFind(config.vzconfigId); it != byId.cend() && it.key() == config.vzconfigId;
         ++it) {
        if (**it == config)
            return *it;
    }
    return nullptr;
}

bool cacheIsValid(bool readThisRun)
{
    // A list from an earlier run is never in memory, whatever the setting says.
    return readThisRun && KSUserDefaults::standard().integerForKey(VZDefault_GetVzConfigArr) == 1;
}

} // namespace

Q_LOGGING_CATEGORY(lcVZFoundation, "kestrelle.data", QtInfoMsg)

namespace {

KSShared<VZCommon>& sharedCommon()
{
    static KSShared<VZCommon> shared;
    return shared;
}

}

VZCommon* VZCommon::DefaultVZCommon()
{
    return sharedCommon().get([] { return new VZCommon; });
}

std::unique_ptr<VZCommon> VZCommon::makeDefault()
{
    return sharedCommon().own(std::unique_ptr<VZCommon>(new VZCommon));
}

VZCommon::~VZCommon()
{
    sharedCommon().release(this);
    // A folder reading in progress on another thread ends before the store goes.
    QMutexLocker reading(&m_readMutex);
}

QString VZCommon::dataStr() const
{
    QMutexLocker lock(&m_mutex);
    return m_dataStr;
}

void VZCommon::setDataStr(const QString& dataStr)
{
    QMutexLocker lock(&m_mutex);
    m_dataStr = dataStr;
}

QString VZCommon::bundledDataStr()
{
    QFile file(QStringLiteral(":/data/builtin_sources.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString VZCommon::builtInDataStr()
{
    const QString path = KSUserDefaults::standard().stringForKey(BuiltinSourcesFileKey);
    if (path.isEmpty())
        return bundledDataStr();
    QString error;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (file.size() > VZSourceFile::MaximumFileSize) {
        error = QStringLiteral("larger than a source file may be");
    } else {
        const QByteArray text = file.readAll().trimmed();
        const std::optional<QJsonObject> set = VZSourceFile::decodeObject(text, &error);
        if (set && set->contains(QLatin1String("configList"))
            && !set->value(QLatin1String("configList")).isArray())
            error = QStringLiteral("its \"configList\" is not a list");
        else if (set)
            return QString::fromUtf8(text);
    }
    qCWarning(lcVZFoundation).noquote()
        << "The built-in source set" << path << "named by" << BuiltinSourcesFileKey
        << "cannot be read:" << error << "- the shipped set is used instead";
    return bundledDataStr();
}

void VZCommon::reloadBuiltInSet()
{
    DefaultVZCommon()->setDataStr(builtInDataStr());
}

VZConfigPtr VZCommon::userCreateConfig() const
{
    QMutexLocker lock(&m_mutex);
    return m_userCreateConfig;
}

void VZCommon::setUserCreateConfig(const VZConfigPtr& config)
{
    QMutexLocker lock(&m_mutex);
    m_userCreateConfig = config;
}

QList<VZConfigPtr> VZCommon::getDownJsonArr()
{
    VZCommon* common = DefaultVZCommon();
    {
        QMutexLocker lock(&common->m_mutex);
        if (cacheIsValid(common->m_readThisRun))
            return common->m_vzconfigArr;
    }
    // Worker threads asking at the same time wait for one reading instead of each reading.
    QMutexLocker readLock(&common->m_readMutex);
    {
        QMutexLocker lock(&common->m_mutex);
        if (cacheIsValid(common->m_readThisRun))
            return common->m_vzconfigArr;
    }
    // While the folders are read the flag holds a third value: a writer that sets 0 meanwhile is
    // then noticed, and its files are read by the next request instead of being lost behind 1.
    KSUserDefaults& defaults = KSUserDefaults::standard();
    defaults.setInteger(VZDefault_GetVzConfigArr, kReadingFolders);
    QList<VZLeftOutSource> leftOut;
    const QList<VZConfigPtr> configs = common->readSourceFolders(&leftOut);

    const qint64 found = configs.isEmpty() ? 0 : 1;
    if (defaults.integerForKey(VZDefault_ImportFileSuccess) != found) {
        defaults.setInteger(VZDefault_ImportFileSuccess, found);
        defaults.synchronize();
    }
    {
        QMutexLocker lock(&common->m_mutex);
        common->m_vzconfigArr = configs;
        common->m_leftOut = leftOut;
        common->m_readThisRun = true;
    }
    if (defaults.integerForKey(VZDefault_GetVzConfigArr) == kReadingFolders)
        defaults.setInteger(VZDefault_GetVzConfigArr, 1);
    defaults.synchronize();
    return configs;
}

QList<VZLeftOutSource> VZCommon::leftOutSources()
{
    VZCommon* common = DefaultVZCommon();
    QMutexLocker lock(&common->m_mutex);
    return common->m_leftOut;
}

bool VZCommon::sourcesAreRead()
{
    VZCommon* common = DefaultVZCommon();
    QMutexLocker lock(&common->m_mutex);
    return cacheIsValid(common->m_readThisRun);
}

void VZCommon::sourcesInstalled()
{
    KSUserDefaults& defaults = KSUserDefaults::standard();
    defaults.setInteger(VZDefault_GetVzConfigArr, 0);
    defaults.synchronize();
    KSNotificationCenter::defaultCenter().post(VZNoti_SourcesInstalled);
}

void VZCommon::forgetEarlierRunsSources()
{
    KSUserDefaults& defaults = KSUserDefaults::standard();
    if (sourcesAreRead() || defaults.integerForKey(VZDefault_GetVzConfigArr) == kReadingFolders)
        return;
    defaults.removeObjectForKey(VZDefault_GetVzConfigArr);
}

void VZCommon::whenSourcesRead(QObject* guard, std::function<void()> done)
{
    withSources(guard, [done = std::move(done)](const QList<VZConfigPtr>&) {
        if (done)
            done();
    });
}

void VZCommon::withSources(QObject* guard, std::function<void(const QList<VZConfigPtr>& sources)> done)
{
    const QPointer<QObject> watched(guard);
    VZCommon* common = DefaultVZCommon();
    {
        QMutexLocker lock(&common->m_mutex);
        if (cacheIsValid(common->m_readThisRun)) {
            KSDispatch::mainAsync(
                watched, [done = std::move(done), sources = common->m_vzconfigArr] { done(sources); });
            return;
        }
    }
    KSDispatch::globalAsync([watched, done = std::move(done)] {
        const QList<VZConfigPtr> sources = getDownJsonArr();
        KSDispatch::mainAsync(watched, [done, sources] { done(sources); });
    });
}

QList<VZConfigPtr> VZCommon::readSourceFolders(QList<VZLeftOutSource>* leftOut)
{
    const QString documents = KSFolders::documentsPath();
    // Read back within the wider limits of what is installed: a source let in by an earlier
    // version stays read.
    VZSourceCollection collection(VZSourceCollection::Installed);
    QString pastCollection; // why the sources after the limits are left out
    const auto leaveOut = [leftOut](const QString& path, const QString& name, const QString& reason) {
        if (leftOut->size() < MostLeftOutNamed)
            leftOut->append({ path, name.isEmpty() ? QFileInfo(path).fileName() : name, reason });
    };
    // The user's own sources are admitted first, so that a large imported collection is what
    // the limits cut, never what the user made or placed; the list keeps the folders' order.
    QMap<QString, QList<VZConfigPtr>> read;
    // The same source in several files (a file of the collection opened with the application
    // lands in "UserImportJson" too) is listed once, as the first read: the user's own copy.
    QMultiHash<qint64, VZConfigPtr> byId;
    for (const QString& name : { VZUserCreateJsonFolder, VZUserImportJsonFolder, VZDownJsonFolder }) {
        const QString folder = documents + QLatin1Char('/') + name;
        QList<VZConfigPtr>& configs = read[name];
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A link may point anywhere; only files that really lie in the folder are read.
            if (!it.fileInfo().isFile() || !VZPathIsInside(path, folder)
                || VZSourceFile::isTemporaryName(it.fileName()))
                continue;
            // Past the limits of all the sources together the rest is not read at all: reading it
            // is what would take the time and the memory. It is only named.
            if (!pastCollection.isEmpty()) {
                if (leftOut->size() >= MostLeftOutNamed)
                    break;
                if (QString sourceName; VZSourceFile::looksLikeSource(path, &sourceName))
                    leaveOut(path, sourceName, pastCollection);
                continue;
            }
            QString error;
            VZSourceFile::Weight weight;
            VZConfigPtr config = VZSourceFile::read(path, &error, &weight, VZSourceFile::Installed);
            if (!config) {
                // The other sources of the folder are kept; this one is refused with its reason.
                qCInfo(lcVZFoundation).noquote() << "not read:" << path << "-" << error;
                if (weight.pastLimits)
                    leaveOut(path, weight.name, error);
                continue;
            }
            if (const VZConfigPtr listed = sameSource(byId, *config)) {
                listed->twinFilePaths.append(path);
                continue;
            }
            if (!collection.admit(weight, &error)) {
                qCWarning(lcVZFoundation).noquote()
                    << "the installed sources pass the store's limits (" << error << "):" << path
                    << "and the sources after it are not read";
                pastCollection = error;
                leaveOut(path, config->vzconfigName, error);
                continue;
            }
            byId.insert(config->vzconfigId, config);
            configs.append(config);
        }
    }
    // Marked once every file is read: the copies are compared as their files hold them.
    for (const VZConfigPtr& config : std::as_const(read[VZUserCreateJsonFolder]))
        config->vzconfigUserCreate = VZConfigUserCreateMark;
    return read.value(VZDownJsonFolder) + read.value(VZUserCreateJsonFolder)
        + read.value(VZUserImportJsonFolder);
}

QList<VZConfigPtr> VZCommon::builtInConfigs(bool hideRemovedIds) const
{
    const QJsonValue list = builtInSet(dataStr()).value(QLatin1String("configList"));
    if (!list.isArray())
        return {};
    const QSet<qint64> hidden = hideRemovedIds ? hiddenConfigIds() : QSet<qint64>();
    QList<VZConfigPtr> configs;
    for (const QJsonValue& element : list.toArray()) {
        if (!element.isObject())
            continue;
        VZConfigPtr config = VZConfigFromJson(element.toObject());
        if (config && !hidden.contains(config->vzconfigId))
            configs.append(config);
    }
    return configs;
}

QList<VZConfigPtr> VZCommon::VZ_Class_GetSeverConfigArr()
{
    QList<VZConfigPtr> installed = getDownJsonArr();
    if (!installed.isEmpty())
        return installed;
    return DefaultVZCommon()->builtInConfigs(true);
}

VZConfigPtr VZCommon::VZ_Class_GetOneServer(qint64 configId)
{
    return firstWithId(VZ_Class_GetSeverConfigArr(), configId);
}

bool VZCommon::isConfigInSearchScope(const VZConfig& config, qint64 searchType)
{
    if (searchType <= 0)
        return true;
    if (searchType > 3)
        return false;
    return config.vzconfigType == searchType - 1;
}

qint64 VZCommon::searchYuanCount(qint64 searchType)
{
    qint64 count = 0;
    for (const VZConfigPtr& config : VZ_Class_GetSeverConfigArr()) {
        if (isConfigInSearchScope(*config, searchType))
            ++count;
    }
    return count;
}

QList<VZConfigPtr> VZCommon::VZ_Class_TuijianGetSeverConfigArr()
{
    QList<VZConfigPtr> installed = getDownJsonArr();
    if (!installed.isEmpty())
        return installed;
    return DefaultVZCommon()->builtInConfigs(false);
}

VZConfigPtr VZCommon::VZ_Class_TuijianGetOneServer(qint64 configId)
{
    return firstWithId(VZ_Class_TuijianGetSeverConfigArr(), configId);
}

QList<VZConfigPtr> VZCommon::VZ_Class_WeekGetSeverConfigArr()
{
    return DefaultVZCommon()->builtInConfigs(false);
}

VZConfigPtr VZCommon::VZ_Class_WeekGetOneServer(qint64 configId)
{
    return firstWithId(VZ_Class_WeekGetSeverConfigArr(), configId);
}

VZHomeListPtr VZCommon::VZ_Class_GetHomeComicListDic()
{
    const QJsonValue home = builtInSet(DefaultVZCommon()->dataStr()).value(QLatin1String("homeConfig"));
    if (!home.isObject())
        return nullptr;
    return VZRecordJson::fromJson<VZHomeList>(home.toObject());
}
