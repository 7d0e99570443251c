/*
 * Makes the four scope records shared by the chooser and the search page, decides which record the
 * chooser marks, and counts the sources a search will ask. Scope records all carry ScopeId and
 * differ only in name and vzsearchType.
 */
#include "browse/search/VZSearchScope.h"

#include "data/VZCommon.h"
#include "engine/VZNetWork.h"

namespace {

VZConfigPtr scope(const QString& name, qint64 searchType)
{
    // A new record on each call, so a caller may change it without affecting any other.
    auto record = std::make_shared<VZConfig>();
    record->vzconfigId = VZSearchScope::ScopeId;
    record->vzconfigName = name;
    record->vzsearchType = searchType;
    return record;
}

}

QList<VZConfigPtr> VZSearchScope::scopeRecords()
{
    return { scope(QStringLiteral("搜全部"), 0), scope(QStringLiteral("搜漫源"), 1),
        scope(QStringLiteral("搜动漫源"), 2), scope(QStringLiteral("搜小说源"), 3) };
}

VZConfigPtr VZSearchScope::allScope()
{
    return scope(QStringLiteral("搜全部"), 0);
}

bool VZSearchScope::isChosen(const VZConfig& record, const VZConfig* chosen, bool scopeSection)
{
    // Nothing is marked when no record is chosen.
    if (!chosen)
        return false;
    // Scope records share id -1, so their kind must match too; a source is told apart by its id
    // alone.
    if (scopeSection)
        return record.vzconfigId == chosen->vzconfigId && record.vzsearchType == chosen->vzsearchType;
    return record.vzconfigId == chosen->vzconfigId;
}

VZSearchScope::Census VZSearchScope::census(qint64 searchType)
{
    Census counted;
    for (const VZConfigPtr& config : VZCommon::VZ_Class_GetSeverConfigArr()) {
        // Null entries are skipped; search type 0 lets every source through.
        if (!config || !VZCommon::isConfigInSearchScope(*config, searchType))
            continue;
        ++counted.all;
        // Sources that canSearch refuses are counted as silent.
        counted.silent += VZNetWork::canSearch(*config) ? 0 : 1;
    }
    return counted;
}

VZSearchScope::Census VZSearchScope::census(const VZConfig& source)
{
    // One source alone: all is 1, and silent is 1 when it cannot search, which makes nothingToAsk
    // true.
    return { 1, VZNetWork::canSearch(source) ? 0 : 1 };
}
