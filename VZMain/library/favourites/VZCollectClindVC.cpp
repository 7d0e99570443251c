/*
 * Supplies this favourites page with the list VZ_Class_GetComicSQCollectArr reads from the
 * database.
 */
#include "library/favourites/VZCollectClindVC.h"

#include "data/VZDataBase.h"

QList<VZListModelPtr> VZCollectClindVC::readList() const
{
    return VZDataBase::VZ_Class_GetComicSQCollectArr();
}
