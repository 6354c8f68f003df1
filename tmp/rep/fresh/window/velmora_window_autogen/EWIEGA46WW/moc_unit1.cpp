/****************************************************************************
** Meta object code from reading C++ file 'unit1.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../../../../window/unit1.h"
#include <QtGui/qtextcursor.h>
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'unit1.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

// Supplies the definitions that Q_OBJECT declares in TForm1, so that Qt can identify the class at
// run time. The name and count tables feed staticMetaObject, which links to QWidget's, and the
// member functions at the end answer casts and calls or pass them on to QWidget.
QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
struct qt_meta_stringdata_velmora__TForm1_t {
    uint offsetsAndSizes[2];
    char stringdata0[16];
};
// Offsets count from the start of the struct, so the size of the array before the text is added:
// two uints of 4 bytes put the name at 8, with length 15 and its terminator not counted.
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_velmora__TForm1_t::offsetsAndSizes) + ofs), len 
Q_CONSTINIT static const qt_meta_stringdata_velmora__TForm1_t qt_meta_stringdata_velmora__TForm1 = {
    {
        QT_MOC_LITERAL(0, 15)   // "velmora::TForm1"
    },
    "velmora::TForm1"
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// The zero counts mean that TForm1 adds no signals, slots or properties of its own, which is why
// qt_static_metacall has nothing to dispatch.
Q_CONSTINIT static const uint qt_meta_data_velmora__TForm1[] = {

 // content:
      10,       // revision
       0,       // classname
       0,    0, // classinfo
       0,    0, // methods
       0,    0, // properties
       0,    0, // enums/sets
       0,    0, // constructors
       0,       // flags
       0,       // signalCount

       0        // eod
};

Q_CONSTINIT const QMetaObject velmora::TForm1::staticMetaObject = { {
    QMetaObject::SuperData::link<QWidget::staticMetaObject>(),
    qt_meta_stringdata_velmora__TForm1.offsetsAndSizes,
    qt_meta_data_velmora__TForm1,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_velmora__TForm1_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<TForm1, std::true_type>
    >,
    nullptr
} };

void velmora::TForm1::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    (void)_o;
    (void)_id;
    (void)_c;
    (void)_a;
}

const QMetaObject *velmora::TForm1::metaObject() const
{
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *velmora::TForm1::qt_metacast(const char *_clname)
{
    if (!_clname) return nullptr;
    // A name other than this class's goes up to QWidget, so a cast to a base class also succeeds.
    if (!strcmp(_clname, qt_meta_stringdata_velmora__TForm1.stringdata0))
        return static_cast<void*>(this);
    return QWidget::qt_metacast(_clname);
}

int velmora::TForm1::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    // QWidget handles its own ids first; whatever id is left is returned unchanged, as there are
    // no methods here to take it.
    _id = QWidget::qt_metacall(_c, _id, _a);
    return _id;
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
