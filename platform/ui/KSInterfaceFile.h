#pragma once

#include <QObject>
#include <QWidget>

#include <concepts>

// Views whose look comes from the interface file named after their class
// (resources/ui/<ClassName>.ui, compiled into Ui::<ClassName> by the build).
//
// The class sets its form up in its constructor:
//     // VZBottomSetView.cpp
//     #include "ui_VZBottomSetView.h"
//     VZBottomSetView::VZBottomSetView(QWidget* parent) : QWidget(parent)
//     {
//         ui = KSInterfaceFile::setUp<Ui::VZBottomSetView>(this);  // header: Ui::VZBottomSetView* ui;
//     }
// and callers make one with viewFromXib:
//     VZBottomSetView* bar = viewFromXib<VZBottomSetView>();
namespace KSInterfaceFile {

template <typename Form> class FormHolder : public QObject {
public:
    using QObject::QObject;
    Form form;
};

// Builds the form's widgets into owner and returns the form (its named widgets); the form lives
// as long as owner. The header can forward-declare the form class (namespace Ui { class X; }).
template <typename Form> Form* setUp(QWidget* owner)
{
    auto* holder = new FormHolder<Form>(owner);
    holder->form.setupUi(owner);
    return &holder->form;
}

}

// A new view of class T loaded from its interface file (T's constructor loads it).
template <typename T>
requires std::derived_from<T, QWidget> && std::constructible_from<T, QWidget*> T* viewFromXib(
    QWidget* parent = nullptr)
{
    return new T(parent);
}
