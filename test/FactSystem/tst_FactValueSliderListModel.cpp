/*
 * Checks the list model that offers the values of a slider for one Fact. Each data-driven case
 * builds a Fact through _makeFact, takes its model from valueSliderModel() and calls
 * resetInitialValue(), which fills the rows and returns the row of the current value. The expected
 * rows run in steps of the increment, at most 100 on either side of the current value and cut at
 * the fact's range. The rows stay as they are until the next resetInitialValue(), so that call
 * comes before the row checks. The last tests cover who owns the model and how the fact types
 * appear in QML.
 */
#include <QtTest>

#include "AutoConnectIsolation.h"
#include "Fact.h"
#include "FactGroup.h"
#include "FactSystem.h"
#include "FactValueSliderListModel.h"
#include "VyrToolbox.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>

#include <cmath>

class TestFactValueSliderListModel : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void valueOutsideRangeGivesNoNegativeSide_data();
    void valueOutsideRangeGivesNoNegativeSide();
    void largeValuesDoNotOverflow();
    void resetReplacesRows();
    void modelIsCachedPerFact();
    void qmlRegistration();

private:
    static Fact* _makeFact(QObject* parent, FactMetaData::ValueType_t type, double min, double max, double increment, int decimals, double value, const QString& units = QString());
};

// Builds a fact owned by parent, so callers must not delete it. The limits pass through
// convertAndValidateRaw first, so that they are held in the fact's own type (a Uint64 fact gets
// Uint64 limits) and not as plain doubles.
Fact* TestFactValueSliderListModel::_makeFact(QObject* parent, FactMetaData::ValueType_t type, double min, double max, double increment, int decimals, double value, const QString& units)
{
    auto* fact = new Fact(1, QStringLiteral("x"), type, parent);
    FactMetaData* metaData = fact->metaData();
    QVariant typedMin, typedMax;
    QString error;
    metaData->convertAndValidateRaw(min, true, typedMin, error);
    metaData->convertAndValidateRaw(max, true, typedMax, error);
    metaData->setRawMin(typedMin);
    metaData->setRawMax(typedMax);
    metaData->setRawIncrement(increment);
    metaData->setDecimalPlaces(decimals);
    if (!units.isEmpty()) {
        metaData->setRawUnits(units);
    }
    // Set last, through the container's entry point, because some tests need a current value
    // outside min..max, such as 150 in a range of 0..100.
    fact->_containerSetRawValue(value);
    return fact;
}

// Counts follow from the range: 10 in 0..100 has 10 steps below and 90 above, so 101 rows with the
// value at row 10. 500 in 0..10000 is cut to 100 steps on both sides, so 400..600 in 201 rows.
void TestFactValueSliderListModel::rows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("increment");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("units");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("initialIndex");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("second");   // row 1

    const double nan = std::nan("");
    QTest::newRow("10 in 0..100 step 1") << int(FactMetaData::valueTypeDouble) << 0.0 << 100.0 << 1.0 << 0 << "" << 10.0 << 101 << 10 << 0.0 << 100.0 << 1.0;
    QTest::newRow("500 in 0..10000") << int(FactMetaData::valueTypeDouble) << 0.0 << 10000.0 << 1.0 << 0 << "" << 500.0 << 201 << 100 << 400.0 << 600.0 << 401.0;
    // Ten units in steps of 0.5 are 20 steps and so 21 rows; the value 2.0 lies 4 steps above the
    // minimum.
    QTest::newRow("step 0.5 1 decimal") << int(FactMetaData::valueTypeDouble) << 0.0 << 10.0 << 0.5 << 1 << "" << 2.0 << 21 << 4 << 0.0 << 10.0 << 0.5;
    // A raw step of 1 shown in degrees is 0.01: it must not round to a step of 0.
    QTest::newRow("cooked step below one") << int(FactMetaData::valueTypeDouble) << 0.0 << 10000.0 << 1.0 << 2 << "centi-degrees" << 4500.0 << 201 << 100 << 44.0 << 46.0 << 44.01;
    // Without a usable step the only choice is the current value (row 1 lies outside).
    QTest::newRow("no increment") << int(FactMetaData::valueTypeDouble) << 0.0 << 100.0 << nan << 0 << "" << 10.0 << 1 << 0 << 10.0 << 10.0 << 0.0;
    QTest::newRow("zero increment") << int(FactMetaData::valueTypeDouble) << 0.0 << 100.0 << 0.0 << 0 << "" << 10.0 << 1 << 0 << 10.0 << 10.0 << 0.0;
}

void TestFactValueSliderListModel::rows()
{
    QFETCH(int, type);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, increment);
    QFETCH(int, decimals);
    QFETCH(QString, units);
    QFETCH(double, value);
    QFETCH(int, count);
    QFETCH(int, initialIndex);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(double, second);

    QObject parent;
    Fact* fact = _makeFact(&parent, FactMetaData::ValueType_t(type), min, max, increment, decimals, value, units);
    FactValueSliderListModel* model = fact->valueSliderModel();
    // Attached before the rows are filled, so that it checks the model's signals during the reset
    // as well as the finished rows.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy precisionSpy(model, &FactValueSliderListModel::initialValueAtPrecisionChanged);

    // Fills the rows; the checks below read what this call left behind.
    QCOMPARE(model->resetInitialValue(), initialIndex);
    QCOMPARE(model->rowCount(), count);
    QCOMPARE(precisionSpy.count(), 1);
    QCOMPARE(model->valueAtModelIndex(initialIndex), fact->cookedValue().toDouble());

    // qFuzzyCompare is relative and fails when one side is 0, so both sides are shifted by 1. Two
    // NaNs count as equal.
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || qFuzzyCompare(1.0 + a, 1.0 + b); };
    QVERIFY2(same(model->valueAtModelIndex(0), first), qPrintable(QString::number(model->valueAtModelIndex(0))));
    QVERIFY2(same(model->valueAtModelIndex(count - 1), last), qPrintable(QString::number(model->valueAtModelIndex(count - 1))));
    QVERIFY2(same(model->valueAtModelIndex(1), second), qPrintable(QString::number(model->valueAtModelIndex(1))));
    // Skips the single-row cases, which have no row 5.
    if (count > 5) {
        QCOMPARE(model->valueIndexAtModelIndex(5), 5);
    }
    QCOMPARE(model->valueAtModelIndex(count), 0.0);   // outside the rows
    QCOMPARE(model->roleNames().value(Qt::UserRole), QByteArray("value"));
    QCOMPARE(model->roleNames().value(Qt::UserRole + 1), QByteArray("valueIndex"));
    QVERIFY(!model->data(model->index(0), Qt::DisplayRole).isValid());
}

void TestFactValueSliderListModel::valueOutsideRangeGivesNoNegativeSide_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("initialIndex");
    QTest::newRow("above max") << 150.0 << 101 << 100;
    QTest::newRow("below min") << -20.0 << 101 << 0;
    QTest::newRow("just above") << 100.5 << 101 << 100;
}

void TestFactValueSliderListModel::valueOutsideRangeGivesNoNegativeSide()
{
    QFETCH(double, value);
    QFETCH(int, count);
    QFETCH(int, initialIndex);
    QObject parent;
    Fact* fact = _makeFact(&parent, FactMetaData::valueTypeDouble, 0.0, 100.0, 1.0, 1, value);
    FactValueSliderListModel* model = fact->valueSliderModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->resetInitialValue(), initialIndex);
    QCOMPARE(model->rowCount(), count);
    QCOMPARE(model->valueAtModelIndex(initialIndex), value);
}

void TestFactValueSliderListModel::largeValuesDoNotOverflow()
{
    // 3e9 with 2 decimals scales far beyond a 32-bit integer.
    QObject parent;
    Fact* fact = _makeFact(&parent, FactMetaData::valueTypeDouble, 0.0, 1e10, 1.0, 2, 3000000000.125);
    FactValueSliderListModel* model = fact->valueSliderModel();
    // Row 100 is the current value, rounded from .125 to .13 at two decimals. Row 101 is one step
    // up and row 0 is 100 steps down.
    QCOMPARE(model->resetInitialValue(), 100);
    QCOMPARE(model->initialValueAtPrecision(), 3000000000.13);
    QCOMPARE(model->valueAtModelIndex(101), 3000000001.13);
    QCOMPARE(model->valueAtModelIndex(0), 2999999900.13);

    // 1e19 is above the largest signed 64-bit integer (about 9.22e18) but fits an unsigned one, so
    // a signed intermediate would not hold it.
    Fact* uint64 = _makeFact(&parent, FactMetaData::valueTypeUint64, 0, 1.8e19, 1.0, 0, 1e19);
    FactValueSliderListModel* bigModel = uint64->valueSliderModel();
    QCOMPARE(bigModel->resetInitialValue(), 100);
    QCOMPARE(bigModel->initialValueAtPrecision(), 1e19);
}

void TestFactValueSliderListModel::resetReplacesRows()
{
    QObject parent;
    Fact* fact = _makeFact(&parent, FactMetaData::valueTypeDouble, 0.0, 100.0, 1.0, 0, 10.0);
    FactValueSliderListModel* model = fact->valueSliderModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->resetInitialValue();
    fact->_containerSetRawValue(99.0);
    QCOMPARE(model->rowCount(), 101);          // a value change does not move the rows
    QCOMPARE(model->valueAtModelIndex(10), 10.0);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    // 99 has 99 steps below and 1 above, again 101 rows. The count alone could not show that the
    // rows were replaced, hence the spy on rowsRemoved.
    QCOMPARE(model->resetInitialValue(), 99);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model->rowCount(), 101);
    QCOMPARE(model->valueAtModelIndex(100), 100.0);
}

// The model has no QObject parent, and QML may take ownership of a parentless object handed to it.
// The explicit C++ ownership keeps the QML garbage collector from deleting a model that the fact
// still caches.
void TestFactValueSliderListModel::modelIsCachedPerFact()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeDouble);
    FactValueSliderListModel* model = fact.valueSliderModel();
    QCOMPARE(fact.valueSliderModel(), model);
    QVERIFY(!model->parent());
    QCOMPARE(QQmlEngine::objectOwnership(model), QQmlEngine::CppOwnership);
}

void TestFactValueSliderListModel::qmlRegistration()
{
    AutoConnectIsolation::switchOff();
    VyrToolbox toolbox(nullptr);
    toolbox.setChildToolboxes();

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\n"
                      "import Tarvelin.FactSystem 1.0\n"
                      "QtObject {\n"
                      "  property Fact fact: Fact { }\n"
                      "  property FactMetaData metaData: FactMetaData { }\n"
                      "  property FactGroup group: null\n"
                      "  property FactPanelController controller: FactPanelController { }\n"
                      "  property string valueString: fact.valueString\n"
                      "  property bool missingExists: controller.parameterExists(-1, \"NO_SUCH_PARAM\")\n"
                      "}\n", QUrl());
    // create() hands the object to the caller. Declared after the engine, the pointer is destroyed
    // before it.
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("valueString").toString(), QStringLiteral("0"));
    QVERIFY(object->property("controller").value<QObject*>());
    QCOMPARE(object->property("missingExists").toBool(), false);

    QQmlComponent uncreatable(&engine);
    // FactGroup may be the type of a property, as above, but creating one from QML must fail with
    // the registered reason.
    uncreatable.setData("import QtQml 2.15\nimport Tarvelin.FactSystem 1.0\nFactGroup { }\n", QUrl());
    QVERIFY(uncreatable.isError());
    QVERIFY2(uncreatable.errorString().contains(QStringLiteral("ReferenceOnly")), qPrintable(uncreatable.errorString()));
}

QTEST_MAIN(TestFactValueSliderListModel)
#include "tst_FactValueSliderListModel.moc"
