/*
 * Lays out a row of the upload list, a plain-text name label with a delete button on the right;
 * deleteClick removes the named entry from the upload folder, shows the outcome in a status
 * overlay and then runs deleteBlock.
 */
#include "upload/VZUploadTableCell.h"

#include "data/VZSafePath.h"
#include "ui/KSStatusOverlay.h"
#include "upload/VZUploadServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

VZUploadTableCell::VZUploadTableCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    textLabel()->hide();
    lblTitle = new QLabel(this);
    lblTitle->setTextFormat(Qt::PlainText);
    QFont font = lblTitle->font();
    font.setPixelSize(15);
    lblTitle->setFont(font);
    lblTitle->setStyleSheet(QStringLiteral("color: #333333;"));
    deleteBtn = new QPushButton(QStringLiteral("删除"), this);
    deleteBtn->setCursor(Qt::PointingHandCursor);
    deleteBtn->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #E5534B; border: none; "
                                            "border-radius: 4px; font-size: 14px; }"));
    connect(deleteBtn, &QPushButton::clicked, this, &VZUploadTableCell::deleteClick);
    setSelectionStyle(SelectionStyle::Gray);
}

void VZUploadTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    const int buttonWidth = 56;
    deleteBtn->setGeometry(width() - buttonWidth - 15, (height() - 30) / 2, buttonWidth, 30);
    // The label ends 10 pixels before the button; a 375-wide cell puts the button at x 304 and
    // gives the label a width of 279.
    lblTitle->setGeometry(15, 0, qMax(0, deleteBtn->x() - 25), height());
}

void VZUploadTableCell::deleteClick()
{
    const QString folder = VZUploadServer::uploadFolder();
    const QString path = QDir(folder).filePath(lblTitle->text());
    const QFileInfo info(path);
    // The row names an entry of the folder; anything that would lead elsewhere is left alone.
    if (VZPathIsInside(path, folder) && (info.exists() || info.isSymLink())) {
        // A directory that is not a link is removed with all it holds; a file or a link itself
        // goes through QFile::remove, so a link's target is left alone.
        const bool removed
            = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (removed)
            KSStatusOverlay::showSuccess(QStringLiteral("删除成功！"));
        else
            KSStatusOverlay::showError(QStringLiteral("删除失败！"));
        KSStatusOverlay::dismissWithDelay(1.0);
    }
    if (deleteBlock)
        deleteBlock();
}
