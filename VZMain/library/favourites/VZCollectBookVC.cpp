/*
 * Supplies the novels favourites page with the list VZ_Class_GetComicSQCollectBookArr reads from
 * the database.
 */
#include "library/favourites/VZCollectBookVC.h"

#include "data/VZDataBase.h"

QList<VZListModelPtr> VZCollectBookVC::readList() const
{
    return VZDataBase::VZ_Class_GetComicSQCollectBookArr();
}
